/*
 * Turns a tree comparison's changes into package entries and records, and prices the whole new
 * tree. DecideChange makes a replacement record for every added or changed file. For a changed
 * file it also makes a delta patch from the old bytes, blanked first for the main executable, and
 * keeps the patch only when its record is strictly smaller and proved. ChooseTreeEntries collects
 * the decisions in change order. WholeTreeBytes adds records for untouched files, and RecordOf
 * looks records up by section and Dest.
 */
#include "tree_entries.h"

#include <algorithm>
#include <set>

#include "common/product.h"
#include "main_executable_blanking.h"
#include "ordered_work.h"
#include "patch_proving.h"
#include "patch_writer.h"

namespace qz::package_tool {

namespace {

// Example: section "Bin" and Dest "a.dll" show as "Bin\a.dll".
std::string Shown(const PackageEntry& entry) { return entry.section + "\\" + entry.dest; }

// What one change becomes: its entry, its record (none for a deletion), and the line that
// tells how it was decided.
struct Decision {
  PackageEntry entry;
  std::optional<Bytes> record;
  std::uint64_t replacement_bytes = 0;
  EntryChoice choice;
  std::string line;
  std::optional<Bytes> blanked_main_executable;
};

Decision DecideChange(const TreeChange& change, const FileReader& read_file,
                      const std::string& blanked_main_executable_name) {
  Decision decision;
  PackageEntry& entry = decision.entry;
  entry.section = change.section;
  entry.dest = change.dest;
  // A removal gets no record and no sizes, so its EntryChoice keeps both options empty and
  // stored_bytes at 0.
  if (change.kind == TreeChangeKind::kRemoved) {
    entry.action = EntryAction::kDelete;
    decision.line = Shown(entry) + ": deleted";
    return decision;
  }
  entry.action = EntryAction::kReplace;
  entry.new_file = change.new_source;
  const Bytes new_image = read_file(change.new_source);
  // The replacement record is made for added and changed files alike, and its size counts toward
  // replacement_bytes even when a patch is stored instead.
  Bytes record = ChunkRecord(entry, new_image);
  decision.replacement_bytes = record.size();
  decision.choice.replacement_bytes = record.size();
  std::string& line = decision.line;
  line = Shown(entry) + ": ";
  if (change.kind == TreeChangeKind::kAdded) {
    line += "new, " + std::to_string(record.size()) + " bytes";
  } else {
    // The main executable's old bytes are blanked before patching, so the patch entry names the
    // blanked copy by blanked_main_executable_name rather than the old source.
    const bool main_executable = IsMainExecutableEntry(change.section, change.dest);
    const Bytes old_image = main_executable ? BlankedForPatching(read_file(change.old_source))
                                            : read_file(change.old_source);
    const Bytes patch = patch::MakeDeltaPatch(old_image, new_image);
    PackageEntry patch_entry = entry;
    patch_entry.action = EntryAction::kPatch;
    patch_entry.old_file = main_executable ? blanked_main_executable_name : change.old_source;
    Bytes patch_record = ChunkRecord(patch_entry, patch);
    decision.choice.patch_bytes = patch_record.size();
    line += "patch " + std::to_string(patch_record.size()) + " bytes, replacement " +
            std::to_string(record.size()) + " bytes: ";
    // The smaller record wins; at a tie the replacement, which needs no old file.
    if (patch_record.size() < record.size()) {
      // Throws PackageError when the patch fails its proof, so no unproved patch reaches the entry
      // or the record.
      RequireProvedPatch(old_image, new_image, patch, entry.dest);
      entry = std::move(patch_entry);
      record = std::move(patch_record);
      if (main_executable) decision.blanked_main_executable = old_image;
      line += main_executable ? "patch from the blanked file (proved)" : "patch (proved)";
    } else {
      line += "replacement";
    }
  }
  // Example: a 900-byte patch record against a 1000-byte replacement stores 900. At 1000 against
  // 1000 the replacement is stored, because the comparison is strict.
  decision.choice.stored_bytes = record.size();
  decision.record = std::move(record);
  return decision;
}

}  // namespace

TreeEntries ChooseTreeEntries(const TreeComparison& comparison, const FileReader& read_file,
                              const std::string& blanked_main_executable_name,
                              const ProgressLine& progress) {
  TreeEntries chosen;
  const std::size_t count = comparison.changes.size();
  // Each change is decided on its own (reading, patching, compressing and proving take
  // the time); the lines and the entries keep the order of the changes.
  RunInOrder<Decision>(
      count, WorkThreads(),
      [&](std::size_t i) { return DecideChange(comparison.changes[i], read_file, blanked_main_executable_name); },
      [&](std::size_t i, Decision&& decision) {
        // The entries and choices are pushed in change order, so index i matches
        // comparison.changes[i], which TreeReportText depends on.
        progress("[" + std::to_string(i + 1) + "/" + std::to_string(count) + "] " + decision.line);
        chosen.replacement_bytes += decision.replacement_bytes;
        if (decision.blanked_main_executable) chosen.blanked_main_executable = std::move(decision.blanked_main_executable);
        if (decision.record) {
          // A deletion has no record, so records holds only replacements and patches.
          chosen.records[{decision.entry.section, decision.entry.dest}] = std::move(*decision.record);
        }
        chosen.entries.push_back(std::move(decision.entry));
        chosen.choices.push_back(decision.choice);
      });
  return chosen;
}

std::uint64_t WholeTreeBytes(const InstallationTree& new_tree, const TreeComparison& comparison,
                             const TreeEntries& chosen, const FileReader& read_file) {
  // The keys of added and changed files; removed files are not in the new tree and need no key.
  std::set<std::pair<std::string, std::string>> changed;
  for (const TreeChange& change : comparison.changes) {
    if (change.kind != TreeChangeKind::kRemoved) changed.insert({change.section, change.dest});
  }
  std::vector<PackageEntry> unchanged;
  for (const TreeSection& section : new_tree.sections) {
    for (const TreeFile& file : section.files) {
      // These files' records were already counted in chosen.replacement_bytes, so compressing them
      // again would count them twice.
      if (changed.count({section.name, file.dest}) != 0) continue;
      PackageEntry entry;
      entry.section = section.name;
      entry.dest = file.dest;
      entry.new_file = file.source;
      unchanged.push_back(std::move(entry));
    }
  }
  // Example: 5000 bytes of replacement records already made, plus 2000 for unchanged files
  // compressed here, gives 7000.
  std::uint64_t total = chosen.replacement_bytes;
  RunInOrder<std::uint64_t>(
      unchanged.size(), WorkThreads(),
      [&](std::size_t i) { return ChunkRecord(unchanged[i], read_file(unchanged[i].new_file)).size(); },
      [&](std::size_t, std::uint64_t&& bytes) { total += bytes; });
  return total;
}

Bytes RecordOf(const TreeEntries& entries, const PackageEntry& entry) {
  // at() throws std::out_of_range for a key with no record, which is the case for a deletion.
  return entries.records.at({entry.section, entry.dest});
}

}  // namespace qz::package_tool
