/*
 * Checks a package with the updater's rules and reports either the values the build embeds or the
 * problems found. CheckPackageFolder reads the package's files. Only when every file it needs
 * could be read does it pass their texts to CheckPackage, which gathers the problems of the build
 * number, the manifest, the payload and the optional accepted and updated build files into one
 * PackageCheck. The payload is checked before the manifest because the manifest's chunk names are
 * checked against the payload's record count. ReportPackageCheck prints the values of an accepted
 * package, or the list that ProblemList builds.
 */
#include "package_check.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>

#include "format/accepted_builds.h"
#include "format/manifest_format.h"
#include "format/profile_text.h"
#include "format/profile_values.h"
#include "manifest_check.h"
#include "payload_check.h"

namespace qz::package_tool {

namespace {

namespace fs = std::filesystem;

// ProblemList shows at most this many problems and then a count of the rest.
constexpr std::size_t kMaxListedProblems = 50;

// [Build] "version": plain decimal digits, 0 to 32767.
std::optional<int> BuildNumber(std::string_view parameter_file, std::vector<std::string>& problems) {
  const qz::ProfileIndex index{std::string(parameter_file)};
  const std::optional<std::string_view> value = index.Find(kBuildSection, kBuildVersionKey);
  if (!value) {
    problems.push_back("QZUpdate.ini has no [Build] version");
    return std::nullopt;
  }
  const std::string text = qz::ProfileStringAsRead(value, "", std::numeric_limits<std::size_t>::max());
  const bool digits =
      !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  // Leading zeros count for nothing; more than five digits are too many anyway.
  const std::string significant = text.substr(std::min(text.find_first_not_of('0'), text.size()));
  int build = -1;
  // Allowing at most five significant digits keeps stoi in range. A text such as "123456" leaves
  // build at -1 and is refused.
  if (digits && significant.size() <= 5) build = significant.empty() ? 0 : std::stoi(significant);
  if (build < 0 || build > kMostBuildNumber) {
    problems.push_back("QZUpdate.ini: [Build] version \"" + text + "\" is not a build number (0 to " +
                       std::to_string(kMostBuildNumber) + ")");
    return std::nullopt;
  }
  return build;
}

std::optional<std::string> ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives nothing, which is kept apart from a file that is empty.
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

PackageCheck CheckPackage(std::string_view parameter_file, std::string_view manifest,
                          std::span<const std::uint8_t> payload,
                          std::optional<std::string_view> accepted_builds,
                          std::optional<std::string_view> updated_build) {
  PackageCheck check;
  // A bad build number leaves values.build at 0, but the problem it adds makes the check refused.
  if (const auto build = BuildNumber(parameter_file, check.problems)) check.values.build = *build;
  PayloadCheck payload_check = CheckPayload(payload);
  check.values.records = payload_check.records;
  // Manifest problems are listed before payload problems, even though the payload was checked
  // first.
  for (std::string& problem : CheckManifest(manifest, payload_check.records)) {
    check.problems.push_back(std::move(problem));
  }
  for (std::string& problem : payload_check.problems) check.problems.push_back(std::move(problem));
  if (accepted_builds) {
    AcceptedBuilds accepted = ReadAcceptedBuilds(*accepted_builds);
    check.values.accepted_sums = std::move(accepted.sums);
    for (std::string& problem : accepted.problems) check.problems.push_back(std::move(problem));
  }
  if (updated_build) {
    UpdatedBuild updated = ReadUpdatedBuild(*updated_build);
    check.values.updated_sum = updated.sum;
    for (std::string& problem : updated.problems) check.problems.push_back(std::move(problem));
  }
  return check;
}

PackageCheck CheckPackageFolder(const fs::path& folder) {
  std::vector<std::string> missing;
  // An unreadable file gives an empty text, so reading goes on and every unreadable file is listed
  // together.
  const auto read = [&](const char* name) {
    std::optional<std::string> content = ReadWholeFile(folder / name);
    if (!content) missing.push_back(std::string(name) + " cannot be read");
    return content.value_or("");
  };
  const std::string parameter_file = read("QZUpdate.ini");
  const std::string manifest = read("manifest.ini");
  const std::string payload = read("payload.bin");
  // An absent optional file gives nothing and no problem. A failed existence test is a problem,
  // and a present file is read through read, which records its own failure.
  const auto read_optional = [&](std::string_view name) {
    std::optional<std::string> content;
    std::error_code error;
    if (fs::exists(folder / name, error)) {
      content = read(name.data());
    } else if (error) {
      missing.push_back(std::string(name) + " cannot be read");
    }
    return content;
  };
  const std::optional<std::string> accepted_builds = read_optional(kAcceptedBuildsName);
  const std::optional<std::string> updated_build = read_optional(kUpdatedBuildName);
  // If any file could not be read, nothing is checked and the values stay at their defaults.
  if (!missing.empty()) return {missing, {}};
  // The payload's characters are viewed as bytes without a copy, so the payload text must outlive
  // this call.
  return CheckPackage(parameter_file, manifest,
                      {reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()},
                      accepted_builds, updated_build);
}

std::string ProblemList(const std::vector<std::string>& problems) {
  std::string list;
  // With 52 problems the list has the first 50 lines and then "... and 2 more".
  for (std::size_t i = 0; i < std::min(problems.size(), kMaxListedProblems); ++i) {
    // Only lines after the first begin with a newline, so the list starts with no line end.
    list += (i == 0 ? "  " : "\n  ") + problems[i];
  }
  if (problems.size() > kMaxListedProblems) {
    list += "\n  ... and " + std::to_string(problems.size() - kMaxListedProblems) + " more";
  }
  return list;
}

int ReportPackageCheck(const fs::path& folder, std::ostream& out, std::ostream& err) {
  const PackageCheck check = CheckPackageFolder(folder);
  if (!check.accepted()) {
    err << "the package " << folder.string() << " is refused:\n" << ProblemList(check.problems) << "\n";
    return 1;
  }
  // Only an accepted package prints values, and each value goes on its own line.
  out << "records " << check.values.records << "\nbuild " << check.values.build << "\n";
  for (const std::uint32_t sum : check.values.accepted_sums) out << "accept " << FormatBaseBuildSum(sum) << "\n";
  if (check.values.updated_sum) out << "updated " << FormatBaseBuildSum(*check.values.updated_sum) << "\n";
  return 0;
}

}  // namespace qz::package_tool
