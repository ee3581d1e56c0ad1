// qzpackagecheck: the package check that the build runs before it embeds a package,
// compiled for the machine that builds (cmake/QZPackage.cmake), so that a cross build can
// run it too. The same check as `qzpackage --check FOLDER`.
//
//   qzpackagecheck FOLDER
#include <iostream>

#include "package_check.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: qzpackagecheck FOLDER\n";
    return 1;
  }
  return qz::package_tool::ReportPackageCheck(argv[1], std::cout, std::cerr);
}
