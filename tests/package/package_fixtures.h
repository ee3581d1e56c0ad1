// Small package folders for the package check: one the updater accepts, and a table of
// packages it must refuse, each with the fragments of the problem that names the fault
// (its file, and in the manifest the section, entry number and Dest). The package tool's
// tests check them in memory; the build step's test (check_build_step.cmake) writes them
// out with write_package_fixtures and runs the tool and the build's check on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz::test {

struct PackageFixture {
  std::string name;
  std::string parameter_file;
  std::string manifest;
  std::vector<std::uint8_t> payload;
  std::vector<std::string> problem;  // fragments that one problem holds, in this order
};

// Five entries over "Core", "Tools", "Template" and "Help" (stored in the order the package
// tool stores them, "Help" before "Template"), two chunks (an SZDD file and plain bytes),
// build 391.
PackageFixture AcceptedPackage();

PackageFixture WithRecords(PackageFixture package, int records);

std::vector<PackageFixture> RefusedPackages();

}  // namespace qz::test
