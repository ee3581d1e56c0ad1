// The description of an update package: the plain text from which the package tool
// makes a package folder.
//
//   # a comment; blank lines are ignored
//   build 391                        the build number the package brings (0 to 32767)
//   accept 0xFBCFE935                optional, repeatable: a base-build sum of a main
//                                    executable the package updates (none: the builds
//                                    the updater has always known)
//   command Orvane7.exe -restart     optional: the command line that relaunches the
//                                    application (the rest of the line, as it stands)
//   section Core                     the manifest section of the entries that follow
//   replace Orvane7.exe  new/Orvane7.exe
//   patch   Lib.dll      old/Lib.dll new/Lib.dll
//   delete  "\Filters\Old Settings.ini"
//
// An entry names its destination (relative to the section's folder), then its files:
// the new file for a replacement, the old and the new file for a delta patch, none for a
// deletion. A field with blanks goes in double quotes. File paths are relative to the
// description's folder unless absolute. "${NAME}" in a field stands for a value given to
// the tool ("--define NAME=VALUE"), so that files made elsewhere can be named.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qz::package_tool {

// A description that cannot be made into a package, or a file that cannot be read.
class PackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class EntryAction { kReplace, kPatch, kDelete };

struct PackageEntry {
  std::string section;
  EntryAction action = EntryAction::kReplace;
  std::string dest;
  std::string old_file;  // a delta patch's old file
  std::string new_file;  // a replacement's or a delta patch's new file
  int line = 0;          // where the description gives it
};

struct PackageDescription {
  int build = 0;
  std::optional<std::string> command;
  std::vector<std::uint32_t> accepted_sums;  // in the description's order
  std::vector<PackageEntry> entries;  // in the order the description gives them
};

using Definitions = std::map<std::string, std::string, std::less<>>;

// Reads a description. Throws PackageError naming the line for anything it does not
// accept: an unknown keyword or section, a section that is never walked holding entries,
// a missing or repeated build line, a build number outside 0 to 32767, an accepted sum
// that is no sum or is named twice, a missing or
// surplus field, a destination that the updater refuses (format/dest_rule.h), more than
// 32767 entries, an undefined "${NAME}".
PackageDescription ParseDescription(std::string_view text, const Definitions& definitions = {});

}  // namespace qz::package_tool
