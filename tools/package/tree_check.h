// The checks of two installation trees that need no patch made: what the package tool
// does first, and all the tree checker (tree_checker/) does, so that a mistake in a tree
// is refused before the package tool is even built. Reads the trees and compares them
// (every name the update would carry), refuses trees that hold the same files, checks the
// main executables and the build (main_executable_checks.h) and reads every accepted
// tree as a tree.
#pragma once

#include "installation_tree.h"
#include "main_executable_checks.h"
#include "tree_arguments.h"
#include "tree_comparison.h"

namespace qz::package_tool {

struct CheckedTrees {
  InstallationTree old_tree;
  InstallationTree new_tree;
  TreeComparison comparison;
  MainExecutablePlan plan;
  std::optional<std::string> command;  // the relaunch command line, as the package keeps it
};

// Throws PackageError for the first mistake; `progress` gets a line per step and the
// comparison's notes.
CheckedTrees CheckTrees(const TreeArguments& arguments, const std::function<void(const std::string&)>& progress);

}  // namespace qz::package_tool
