// The manifest's file sections: the order in which a manifest stores them and the order
// in which the updater's walk visits them (and so numbers their entries).
#pragma once

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

namespace qz::package_tool {

struct ManifestSection {
  std::string_view name;
  // The section's place in the walk, from 1; 0 for a section that is never walked and
  // so must hold no entries.
  int walk_position;
};

// In stored order. "Help" is stored before "Template" although the walk visits
// "Template" first.
inline constexpr ManifestSection kManifestSections[] = {
    {"Core", 1},       {"Tools", 2},      {"User", 3},           {"Help", 5},
    {"Template", 4},   {"Filters", 6},    {"Dict", 7},           {"Extras", 8},
    {"Color Inks", 9}, {"Color Profiles", 0}, {"Tutorial", 10}, {"Wizards", 11},
};

// The sections in the order the walk visits them, the one never walked first.
inline std::vector<ManifestSection> SectionsInWalkOrder() {
  std::vector<ManifestSection> sections(std::begin(kManifestSections), std::end(kManifestSections));
  std::stable_sort(sections.begin(), sections.end(), [](const ManifestSection& a, const ManifestSection& b) {
    return a.walk_position < b.walk_position;
  });
  return sections;
}

// The section of that name, found without regard to letter case.
std::optional<ManifestSection> FindManifestSection(std::string_view name);

}  // namespace qz::package_tool
