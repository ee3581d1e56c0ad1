#include "tree_entries.h"

#include <algorithm>
#include <set>

#include "common/product.h"
#include "common/text.h"
#include "main_executable_blanking.h"
#include "manifest_sections.h"
#include "patch_proving.h"
#include "patch_writer.h"

namespace qz::package_tool {

namespace {

// The walk blanks the main executable before it patches it: a patch in "Core" whose Dest
// is its name in any letter case.
bool IsMainExecutable(const TreeChange& change) {
  return change.section == kManifestSections[0].name && EqualsIgnoreAsciiCase(change.dest, kMainExecutableName);
}

std::string Shown(const PackageEntry& entry) { return entry.section + "\\" + entry.dest; }

}  // namespace

TreeEntries ChooseTreeEntries(const TreeComparison& comparison, const FileReader& read_file,
                              const std::string& blanked_main_executable_name,
                              const ProgressLine& progress) {
  TreeEntries chosen;
  std::size_t done = 0;
  for (const TreeChange& change : comparison.changes) {
    PackageEntry entry;
    entry.section = change.section;
    entry.dest = change.dest;
    const std::string count = "[" + std::to_string(++done) + "/" + std::to_string(comparison.changes.size()) + "] ";
    if (change.kind == TreeChangeKind::kRemoved) {
      entry.action = EntryAction::kDelete;
      progress(count + Shown(entry) + ": deleted");
      chosen.entries.push_back(std::move(entry));
      continue;
    }
    entry.action = EntryAction::kReplace;
    entry.new_file = change.new_source;
    const Bytes new_image = read_file(change.new_source);
    Bytes record = ChunkRecord(entry, new_image);
    chosen.replacement_bytes += record.size();
    std::string line = count + Shown(entry) + ": ";
    if (change.kind == TreeChangeKind::kAdded) {
      line += "new, " + std::to_string(record.size()) + " bytes";
    } else {
      const bool main_executable = IsMainExecutable(change);
      const Bytes old_image = main_executable ? BlankedForPatching(read_file(change.old_source))
                                              : read_file(change.old_source);
      const Bytes patch = patch::MakeDeltaPatch(old_image, new_image);
      PackageEntry patch_entry = entry;
      patch_entry.action = EntryAction::kPatch;
      patch_entry.old_file = main_executable ? blanked_main_executable_name : change.old_source;
      Bytes patch_record = ChunkRecord(patch_entry, patch);
      line += "patch " + std::to_string(patch_record.size()) + " bytes, replacement " +
              std::to_string(record.size()) + " bytes: ";
      // The smaller record wins; at a tie the replacement, which needs no old file.
      if (patch_record.size() < record.size()) {
        RequireProvedPatch(old_image, new_image, patch, entry.dest);
        entry = std::move(patch_entry);
        record = std::move(patch_record);
        if (main_executable) chosen.blanked_main_executable = old_image;
        line += main_executable ? "patch from the blanked file (proved)" : "patch (proved)";
      } else {
        line += "replacement";
      }
    }
    progress(line);
    chosen.records[{entry.section, entry.dest}] = std::move(record);
    chosen.entries.push_back(std::move(entry));
  }
  return chosen;
}

std::uint64_t WholeTreeBytes(const InstallationTree& new_tree, const TreeComparison& comparison,
                             const TreeEntries& chosen, const FileReader& read_file) {
  std::set<std::pair<std::string, std::string>> changed;
  for (const TreeChange& change : comparison.changes) {
    if (change.kind != TreeChangeKind::kRemoved) changed.insert({change.section, change.dest});
  }
  std::uint64_t total = chosen.replacement_bytes;
  for (const TreeSection& section : new_tree.sections) {
    for (const TreeFile& file : section.files) {
      if (changed.count({section.name, file.dest}) != 0) continue;
      PackageEntry entry;
      entry.section = section.name;
      entry.dest = file.dest;
      total += ChunkRecord(entry, read_file(file.source)).size();
    }
  }
  return total;
}

Bytes RecordOf(const TreeEntries& entries, const PackageEntry& entry) {
  return entries.records.at({entry.section, entry.dest});
}

}  // namespace qz::package_tool
