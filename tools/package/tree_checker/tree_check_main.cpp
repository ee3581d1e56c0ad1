// qztreecheck: checks two installation trees as the package tool does before it makes any
// patch (tree_check.h), and prints the build the update brings.
//
//   qztreecheck --old OLD_TREE --new NEW_TREE [--build NUMBER] [--command LINE]
//               [--accept-sum SUM]... [--accept-from OLD_TREE]... [--delete-main-executable]
//
// The options are the package tool's tree command's (command_line.h). make-update runs it
// before anything is compiled, and names the default output folder after the build it
// prints. Exits with 0, or with 1 after a message on standard error (the comparison's
// notes go there too).
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tree_check.h"

int main(int argc, char** argv) {
  namespace tool = qz::package_tool;
  const std::vector<std::string> all(argv + 1, argv + argc);
  std::string error;
  const std::optional<tool::TreeArguments> arguments =
      tool::ParseTreeArguments(all, tool::TreeCommandForm::kCheckOnly, error);
  if (!arguments) {
    std::cerr << "qztreecheck: " << error << "\n";
    return 1;
  }
  try {
    const tool::CheckedTrees checked = tool::CheckTrees(*arguments, [](const std::string& line) {
      if (line.starts_with("note: ")) std::cerr << "qztreecheck: " << line << "\n";
    });
    std::cout << checked.plan.build << "\n";
  } catch (const tool::PackageError& failure) {
    std::cerr << "qztreecheck: " << failure.what() << "\n";
    return 1;
  } catch (const std::filesystem::filesystem_error& failure) {
    std::cerr << "qztreecheck: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
