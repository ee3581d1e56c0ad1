// A package checked with the updater's own rules before the package tool writes it and
// before the build embeds it: the parameter file's build number (parameter_check), the
// manifest's entries (manifest_check.h), the payload's records (payload_check.h) and the
// base builds it accepts, when it names any (accepted_builds.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz::package_tool {

// What the build compiles into the updater with the package.
struct PackageValues {
  int records = 0;  // payload records
  int build = 0;    // [Build] "version"
  std::vector<std::uint32_t> accepted_sums;  // empty: the builds the updater has always known
  std::optional<std::uint32_t> updated_sum;  // the main executable it leaves; nothing: not told
};

struct PackageCheck {
  std::vector<std::string> problems;  // each names its file, and in the manifest its entry
  PackageValues values;
  bool accepted() const { return problems.empty(); }
};

// `accepted_builds`, `updated_build`: the texts of accepted-builds.txt and
// updated-build.txt, nothing when the package has none.
PackageCheck CheckPackage(std::string_view parameter_file, std::string_view manifest,
                          std::span<const std::uint8_t> payload,
                          std::optional<std::string_view> accepted_builds = std::nullopt,
                          std::optional<std::string_view> updated_build = std::nullopt);

// The package folder's QZUpdate.ini, manifest.ini and payload.bin, and its
// accepted-builds.txt and updated-build.txt when they are there; a file that cannot be
// read is a problem.
PackageCheck CheckPackageFolder(const std::filesystem::path& folder);

// The problems one a line (no line end after the last), each indented, at most the first
// 50 and then how many more.
std::string ProblemList(const std::vector<std::string>& problems);

// `qzpackage --check FOLDER`, and the build's check before it embeds a package: for an
// accepted package writes the lines "records <n>" and "build <n>", then "accept 0x<sum>"
// for each base build it names and "updated 0x<sum>" when it names the build it leaves,
// to `out` and returns 0, else writes the folder and its problems to `err` and returns 1.
int ReportPackageCheck(const std::filesystem::path& folder, std::ostream& out, std::ostream& err);

}  // namespace qz::package_tool
