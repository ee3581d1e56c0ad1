#include "tree_check.h"

namespace qz::package_tool {

CheckedTrees CheckTrees(const TreeArguments& arguments, const std::function<void(const std::string&)>& progress) {
  CheckedTrees checked;
  checked.command = RelaunchCommand(arguments.command);
  const MainExecutableOptions options = MainExecutableOptionsOf(arguments);
  progress("comparing " + arguments.old_tree.string() + " with " + arguments.new_tree.string());
  checked.old_tree = ReadInstallationTree(arguments.old_tree);
  checked.new_tree = ReadInstallationTree(arguments.new_tree);
  checked.comparison = CompareTrees(checked.old_tree, checked.new_tree, ReadHostFile);
  for (const std::string& note : checked.comparison.notes) progress("note: " + note);
  if (checked.comparison.changes.empty()) {
    throw PackageError("the trees hold the same files: the update would change nothing; name the new tree");
  }
  checked.plan = CheckMainExecutables(checked.old_tree, checked.new_tree, ReadHostFile, options);
  // An accepted tree's files are compared with the old tree's once the update's choices are
  // made (accepted_trees.h); what it holds must be a tree already.
  for (const std::string& root : options.accepted_from) (void)ReadInstallationTree(root);
  return checked;
}

}  // namespace qz::package_tool
