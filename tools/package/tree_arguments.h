// The arguments of the tree command (tree_command.h), as the package tool and the tree
// checker (tree_checker/) read them from one option table (command_line.h), and what the
// checks of the trees take from them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "main_executable_checks.h"
#include "package_contents.h"

namespace qz::package_tool {

struct TreeArguments {
  std::filesystem::path old_tree;
  std::filesystem::path new_tree;
  std::optional<std::string> build;
  std::optional<std::string> command;
  std::vector<std::string> accepted_sums;
  std::vector<std::string> accepted_from;
  bool deletes_main_executable = false;
  bool plan_only = false;  // --plan: everything decided and shown, nothing written
  std::filesystem::path report;  // --report FILE: where the report goes (tree_report.h)
  std::filesystem::path output;
};

// What follows the trees' options: an output folder or --plan (the package tool), or
// nothing (the tree checker, which writes nothing and plans nothing).
enum class TreeCommandForm { kPackage, kCheckOnly };

// The tree command's arguments, or nothing with the reason in `error`.
std::optional<TreeArguments> ParseTreeArguments(const std::vector<std::string>& arguments, TreeCommandForm form,
                                                std::string& error);

// The build (--build), the accepted sums and trees: throws PackageError for a build
// outside 0 to 32767 or a sum that is none.
MainExecutableOptions MainExecutableOptionsOf(const TreeArguments& arguments);

// The command line as the parameter file keeps it (a profile value loses its outer
// blanks); throws PackageError for one that is empty.
std::optional<std::string> RelaunchCommand(const std::optional<std::string>& given);

// A file of the host's file system, whole; throws PackageError when it cannot be read.
Bytes ReadHostFile(const std::string& path);

}  // namespace qz::package_tool
