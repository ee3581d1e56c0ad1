// qzpackage's command that makes a package from two installation trees:
//
//   qzpackage --old OLD_TREE --new NEW_TREE [--build NUMBER] [--command LINE]
//             [--accept-sum SUM]... [--accept-from OLD_TREE]... [--delete-main-executable]
//             (OUTPUT_FOLDER | --plan)
//
// Each tree holds one folder per manifest section (the application folder as "Core",
// then "Tools", "User" and so on). The output folder receives the package (QZUpdate.ini,
// manifest.ini, payload.bin), the description it was made from (package.txt, which
// qzpackage makes the same package from again) and, when the main executable is patched,
// the blanked old main executable that the description names. The output folder appears
// whole or not at all; an existing one is replaced only when it holds nothing but such
// files. Progress goes to standard error, one line per change.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qz::package_tool {

// Whether a command line asks for this command (it names a tree).
bool IsTreeCommand(const std::vector<std::string>& arguments);

// Runs the command on the arguments after the program's name: 0 when the package was
// made, 1 after a message on `messages` (what is wrong with the command line, or why
// nothing was written).
int RunTreeCommand(const std::vector<std::string>& arguments, std::ostream& messages);

}  // namespace qz::package_tool
