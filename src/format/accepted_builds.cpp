/*
 * Reads and writes text files of base-build sums, one sum a line, for a package tool.
 * FormatBaseBuildSum and ParseBaseBuildSum are a matching pair: each formatted sum parses back to
 * itself. AcceptedBuildsText and UpdatedBuildText write the two files. ReadAcceptedBuilds and
 * ReadUpdatedBuild read them back through ReadSumLines, which splits lines and hands each parsed
 * sum to a callback. Each reader collects its problems as text instead of stopping at the first
 * one.
 */
#include "format/accepted_builds.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace qz::package_tool {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a file of base-build sums, one a line (CR LF or LF, blank lines passed over):
// each sum goes to `take` with the line's place for a problem ("<name> line <n>: "); a
// line that is no sum is a problem of its own.
void ReadSumLines(std::string_view text, const std::string& name, std::vector<std::string>& problems,
                  const std::function<void(const std::string& where, std::uint32_t sum)>& take) {
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    // The last line may have no newline: `find` then gives npos, which is clamped to the size.
    // `start = end + 1` then passes the size and ends the loop. A file ending in "\n" therefore
    // yields no extra empty line.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Blank lines are counted too, so a reported line number matches the line in the file.
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    const std::string where = name + " line " + std::to_string(number) + ": ";
    const std::optional<std::uint32_t> sum = ParseBaseBuildSum(line);
    if (!sum) {
      // The quoted text is cut to 40 characters, however long the line is.
      problems.push_back(where + "\"" + std::string(line.substr(0, 40)) +
                         "\" is no base-build sum (0x and up to eight hexadecimal digits)");
    } else {
      take(where, *sum);
    }
  }
}

}  // namespace

std::optional<std::uint32_t> ParseBaseBuildSum(std::string_view text) {
  // This accepts "0x" or "0X" followed by 1 to 8 characters. Eight hexadecimal digits cannot
  // overflow 32 bits.
  if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return std::nullopt;
  }
  std::uint32_t sum = 0;
  for (const char c : text.substr(2)) {
    const int digit = HexValue(c);
    if (digit < 0) return std::nullopt;
    // Each digit is shifted in from the right. For "0x1F": 0 << 4 | 1 = 1, then 1 << 4 | 15 = 31.
    sum = sum << 4 | static_cast<std::uint32_t>(digit);
  }
  return sum;
}

std::string FormatBaseBuildSum(std::uint32_t sum) {
  char text[11];
  // The buffer holds "0x", eight digits and the NUL. For example, 31 becomes "0x0000001F".
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(sum));
  return text;
}

std::string AcceptedBuildsText(std::span<const std::uint32_t> sums) {
  std::string text;
  std::vector<std::uint32_t> written;
  for (const std::uint32_t sum : sums) {
    // Later repeats are dropped, and the sums keep the order of their first appearance.
    if (std::find(written.begin(), written.end(), sum) != written.end()) continue;
    written.push_back(sum);
    text += FormatBaseBuildSum(sum) + "\n";
  }
  return text;
}

AcceptedBuilds ReadAcceptedBuilds(std::string_view text) {
  const std::string name(kAcceptedBuildsName);
  AcceptedBuilds read;
  ReadSumLines(text, name, read.problems, [&read](const std::string& where, std::uint32_t sum) {
    // A repeat is reported as a problem; the sum is still kept once.
    if (std::find(read.sums.begin(), read.sums.end(), sum) != read.sums.end()) {
      read.problems.push_back(where + FormatBaseBuildSum(sum) + " is named twice");
    } else {
      read.sums.push_back(sum);
    }
  });
  // An empty file is a problem only when no line was already reported.
  if (read.sums.empty() && read.problems.empty()) {
    read.problems.push_back(name + " names no base-build sum: a package that names none leaves the file out");
  }
  // The limit is checked after reading, so `sums` still holds every sum that was read.
  if (read.sums.size() > kMostAcceptedBuilds) {
    read.problems.push_back(name + " names " + std::to_string(read.sums.size()) + " base builds; at most " +
                            std::to_string(kMostAcceptedBuilds));
  }
  return read;
}

std::string UpdatedBuildText(std::uint32_t sum) { return FormatBaseBuildSum(sum) + "\n"; }

UpdatedBuild ReadUpdatedBuild(std::string_view text) {
  const std::string name(kUpdatedBuildName);
  UpdatedBuild read;
  ReadSumLines(text, name, read.problems, [&read](const std::string& where, std::uint32_t sum) {
    // Only the first sum is kept; any later sum is a problem.
    if (read.sum) {
      read.problems.push_back(where + "a second sum: a package leaves one main executable installed");
    } else {
      read.sum = sum;
    }
  });
  if (!read.sum && read.problems.empty()) {
    read.problems.push_back(name + " names no base-build sum: a package that names none leaves the file out");
  }
  return read;
}

}  // namespace qz::package_tool
