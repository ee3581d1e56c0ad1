// The base builds a package accepts: the base-build sums of the main executables it
// updates, kept beside the package's three files in "accepted-builds.txt", one sum a line
// ("0x" and eight hexadecimal digits). A package folder without the file accepts the builds
// the updater has always known. Beside it, "updated-build.txt" holds the one base-build sum
// of the main executable the package leaves installed, by which the updater knows an
// installation that already holds the package's build; a package folder without it does
// not tell. The build compiles the sums into the updater with the package
// (cmake/QZPackage.cmake).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz::package_tool {

inline constexpr std::string_view kAcceptedBuildsName = "accepted-builds.txt";
inline constexpr std::string_view kUpdatedBuildName = "updated-build.txt";

// More would only slow the check at start-up; no vendor ships that many base builds.
inline constexpr std::size_t kMostAcceptedBuilds = 1000;

// "0x" (or "0X") and one to eight hexadecimal digits; nothing for anything else.
[[nodiscard]] std::optional<std::uint32_t> ParseBaseBuildSum(std::string_view text);

// "0x" and eight upper-case hexadecimal digits.
[[nodiscard]] std::string FormatBaseBuildSum(std::uint32_t sum);

// The file's text: each sum on a line of its own, in the order given, repeats left out.
[[nodiscard]] std::string AcceptedBuildsText(std::span<const std::uint32_t> sums);

struct AcceptedBuilds {
  std::vector<std::uint32_t> sums;
  std::vector<std::string> problems;  // each names the file and the line
};

// Reads the file's text: every non-empty line one sum (a CR before the line end is
// allowed); none at all, a line that is no sum, a repeated sum or more than
// kMostAcceptedBuilds are problems.
[[nodiscard]] AcceptedBuilds ReadAcceptedBuilds(std::string_view text);

// The text of updated-build.txt: the sum on a line of its own.
[[nodiscard]] std::string UpdatedBuildText(std::uint32_t sum);

struct UpdatedBuild {
  std::optional<std::uint32_t> sum;
  std::vector<std::string> problems;  // each names the file and the line
};

// Reads updated-build.txt as ReadAcceptedBuilds reads its file: exactly one sum, on a
// non-empty line; none, or a second line, is a problem.
[[nodiscard]] UpdatedBuild ReadUpdatedBuild(std::string_view text);

}  // namespace qz::package_tool
