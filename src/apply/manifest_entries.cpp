#include "apply/manifest_entries.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "format/dest_rule.h"
#include "common/text.h"
#include "platform/profile.h"

namespace qz {

namespace pf = qz::platform;

namespace {

// The folder of each walked section, in the walk's order.
constexpr std::string UpdateFolders::*kSectionFolders[] = {
    &UpdateFolders::application,  // Core
    &UpdateFolders::tools,
    &UpdateFolders::user,
    &UpdateFolders::template_folder,
    &UpdateFolders::help,
    &UpdateFolders::filters,
    &UpdateFolders::dictionaries,
    &UpdateFolders::extras,
    &UpdateFolders::color_inks,
    &UpdateFolders::tutorial,
    &UpdateFolders::wizards,
};
static_assert(std::size(kSectionFolders) == kWalkedManifestSections.size());

struct Section {
  std::string_view name;
  std::string UpdateFolders::*folder;
};

constexpr std::array<Section, kWalkedManifestSections.size()> kSections = [] {
  std::array<Section, kWalkedManifestSections.size()> sections{};
  for (std::size_t i = 0; i < sections.size(); ++i) sections[i] = {kWalkedManifestSections[i], kSectionFolders[i]};
  return sections;
}();

// A negative NumFiles counts as none.
int EntryCount(const StagedManifest& manifest, std::string_view section) {
  return std::max(pf::ReadProfileInt(section, kEntryCountKey, 0, manifest.path), 0);
}

// Marks the entries whose Dest the walk refuses. The patch output of a destination is
// "<destination>Temp": a destination of that name would be overwritten by the patch and
// removed by the rollback, so it is refused where it meets its namesake, in whichever
// order the two come.
void JudgeDests(std::vector<ManifestEntry>& entries) {
  std::vector<std::string> destinations;
  std::vector<std::size_t> positions;  // of the entries whose Dest is accepted
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ManifestEntry& e = entries[i];
    if (!IsFileAction(e.action)) continue;
    e.dest_refused = CheckDest(e.dest) != DestRefusal::kNone;
    if (e.dest_refused) continue;
    destinations.push_back(JoinWalkPath(e.folder, e.dest));
    positions.push_back(i);
  }
  for (const PatchOutputClash& clash : FindPatchOutputClashes(destinations)) {
    entries[positions[clash.output]].dest_refused = true;
  }
}

}  // namespace

std::string JoinWalkPath(std::string_view folder, std::string_view name) {
  return CutToBuffer(std::string(folder) + "\\" + std::string(name), kWalkPathBufferSize);
}

std::vector<std::string> WalkedFolders(const UpdateFolders& folders) {
  std::vector<std::string> walked;
  for (const Section& section : kSections) {
    const std::string& folder = folders.*section.folder;
    if (!folder.empty() && std::find(walked.begin(), walked.end(), folder) == walked.end()) {
      walked.push_back(folder);
    }
  }
  return walked;
}

ManifestPlan ReadManifestPlan(const UpdateFolders& folders, const StagedManifest& manifest) {
  ManifestPlan plan;
  std::int16_t count = 1;
  // The reader leaves these as they were for an entry without an action.
  std::string dest;
  std::string chunk_path;
  int total = 0;
  for (const Section& section : kSections) {
    const std::string& folder = folders.*section.folder;
    int remaining = EntryCount(manifest, section.name);
    if (remaining > kMostManifestEntries - total) {
      ManifestPlan unsound;
      unsound.numbering_sound = false;
      return unsound;
    }
    total += remaining;
    if (folder.empty()) {
      count = static_cast<std::int16_t>(count + remaining);
      continue;
    }
    for (; remaining > 0; --remaining) {
      const std::int16_t number = count;
      const int action = ReadManifestEntry(manifest, section.name, number, dest, chunk_path);
      count = static_cast<std::int16_t>(number + 1);
      plan.entries.push_back({section.name, folder, number, action, dest, chunk_path});
    }
  }
  plan.count_after = count;
  JudgeDests(plan.entries);
  return plan;
}

}  // namespace qz
