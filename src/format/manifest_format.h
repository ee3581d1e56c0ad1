// The manifest ("temp1.cab" once staged) and the parameter file: profile texts
// (format/profile_text.h) whose sections, keys and limits the updater and the package tool
// read alike.
//
// The manifest has a section per installed folder. Each holds "NumFiles" and, for its
// entries, "File<n>Flag" (the action), "File<n>Dest" (the destination, relative to the
// section's folder) and "File<n>CAB" (the chunk file of its payload record). The entries
// are numbered on from section to section in the order the updater walks them.
#pragma once

#include <algorithm>
#include <array>
#include <iterator>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "format/ascii.h"

namespace qz {

// Entry actions, as "File<n>Flag" states them; any other number does nothing.
inline constexpr int kActionNone = 0;
inline constexpr int kActionPatch = 1;
inline constexpr int kActionReplace = 2;
inline constexpr int kActionDelete = 3;
inline constexpr int kActionReplaceToo = 4;  // replaces, exactly as kActionReplace

// Whether an action changes its Dest's file (1 to 4).
[[nodiscard]] inline constexpr bool IsFileAction(int action) { return action >= kActionPatch && action <= kActionReplaceToo; }

// Manifest values are read into buffers of 255 characters, so at most 254 of a value count.
inline constexpr std::size_t kManifestValueBufferSize = 255;
// A Dest that fills the reader's buffer cannot be told from a cut one: the longest Dest
// is one character shorter.
inline constexpr std::size_t kMostDestLength = kManifestValueBufferSize - 2;

// Entry numbers are 16-bit and start at 1; the count after the last entry must fit too.
inline constexpr int kMostManifestEntries = 32766;

inline constexpr std::string_view kEntryCountKey = "NumFiles";
inline constexpr std::string_view kEntryActionField = "Flag";
inline constexpr std::string_view kEntryDestField = "Dest";
inline constexpr std::string_view kEntryChunkField = "CAB";

// "File<number><field>": the key of one of an entry's values.
[[nodiscard]] inline std::string ManifestEntryKey(int number, std::string_view field) {
  return "File" + std::to_string(number) + std::string(field);
}

// A manifest's sections in the order it stores them, each with its place in the updater's
// walk (from 1; 0 for the section that is never walked and so must hold no entries). The
// walk's order numbers the entries: "Help" is stored before "Template" but walked after it.
struct ManifestSection {
  std::string_view name;
  int walk_position;
};
inline constexpr ManifestSection kManifestSections[] = {
    {"Core", 1},       {"Tools", 2},      {"User", 3},           {"Help", 5},
    {"Template", 4},   {"Filters", 6},    {"Dict", 7},           {"Extras", 8},
    {"Color Inks", 9}, {"Color Profiles", 0}, {"Tutorial", 10}, {"Wizards", 11},
};

// The names of the walked sections, in the walk's order.
inline constexpr std::array<std::string_view, 11> kWalkedManifestSections = [] {
  std::array<std::string_view, 11> walked{};
  for (const ManifestSection& section : kManifestSections) {
    if (section.walk_position > 0) walked[section.walk_position - 1] = section.name;
  }
  return walked;
}();

// Every section in the walk's order, the one never walked first.
inline constexpr std::array<ManifestSection, std::size(kManifestSections)> kManifestSectionsInWalkOrder = [] {
  std::array<ManifestSection, std::size(kManifestSections)> sections{};
  std::copy(std::begin(kManifestSections), std::end(kManifestSections), sections.begin());
  std::sort(sections.begin(), sections.end(),
            [](const ManifestSection& a, const ManifestSection& b) { return a.walk_position < b.walk_position; });
  return sections;
}();

// The section of that name, found without regard to letter case.
[[nodiscard]] constexpr std::optional<ManifestSection> FindManifestSection(std::string_view name) {
  for (const ManifestSection& section : kManifestSections) {
    if (EqualsIgnoreAsciiCase(name, section.name)) return section;
  }
  return std::nullopt;
}

// The manifest's [General]: the entry count the dialog shows from the start, and the
// status text shown while the update waits.
inline constexpr std::string_view kGeneralSection = "General";
inline constexpr std::string_view kTotalEntriesKey = "TotalFiles";
inline constexpr std::string_view kWaitingMessageKey = "Message";

// The parameter file ("QZUpdate.ini"): the build number the package brings, and in its
// [General] the command that starts the application again.
inline constexpr std::string_view kCommandKey = "Command";
inline constexpr std::string_view kBuildSection = "Build";
inline constexpr std::string_view kBuildVersionKey = "version";
// A build number is a 16-bit signed number that the build record holds in five digits.
inline constexpr int kMostBuildNumber = 32767;

}  // namespace qz
