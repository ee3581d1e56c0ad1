// A package checked with the updater's own rules before the package tool writes it and
// before the build embeds it: the parameter file's build number (parameter_check), the
// manifest's entries (manifest_check.h) and the payload's records (payload_check.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz::package_tool {

// What the build compiles into the updater with the package.
struct PackageValues {
  int records = 0;  // payload records
  int build = 0;    // [Build] "version"
};

struct PackageCheck {
  std::vector<std::string> problems;  // each names its file, and in the manifest its entry
  PackageValues values;
  bool accepted() const { return problems.empty(); }
};

PackageCheck CheckPackage(std::string_view parameter_file, std::string_view manifest,
                          std::span<const std::uint8_t> payload);

// The package folder's QZUpdate.ini, manifest.ini and payload.bin; a file that cannot be
// read is a problem.
PackageCheck CheckPackageFolder(const std::filesystem::path& folder);

// The problems one a line (no line end after the last), each indented, at most the first
// 50 and then how many more.
std::string ProblemList(const std::vector<std::string>& problems);

// `qzpackage --check FOLDER`, and the build's check before it embeds a package: for an
// accepted package writes the lines "records <n>" and "build <n>" to `out` and returns 0,
// else writes the folder and its problems to `err` and returns 1.
int ReportPackageCheck(const std::filesystem::path& folder, std::ostream& out, std::ostream& err);

}  // namespace qz::package_tool
