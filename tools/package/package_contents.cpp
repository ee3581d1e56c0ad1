/*
 * Builds the three package files from a parsed description. NumberEntries is the one place where
 * entries get their manifest number and chunk name, and both ManifestText and PayloadBytes call
 * it, so a manifest's chunk keys and the payload's record order agree. MakePackage reads the files
 * that entries name through the caller's FileReader and makes and proves delta patches via
 * EntryRecord. It then hands off to MakePackageFromRecords, which callers holding ready-made
 * records can also use directly.
 */
#include "package_contents.h"

#include <algorithm>
#include <limits>

#include "format/accepted_builds.h"
#include "common/product.h"
#include "format/payload.h"
#include "format/manifest_format.h"
#include "main_executable_checks.h"
#include "patch_proving.h"
#include "patch_writer.h"
#include "payload_record.h"

namespace qz::package_tool {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// An entry with the number and the chunk name the manifest gives it.
struct NumberedEntry {
  const PackageEntry* entry;
  int number;
  std::string chunk_name;  // empty for a deletion
};

int WalkPosition(const PackageEntry& entry) {
  // No null check: entry.section must name a known manifest section, which ParseDescription
  // ensures by taking names only from FindManifestSection.
  return FindManifestSection(entry.section)->walk_position;
}

std::vector<NumberedEntry> NumberEntries(const PackageDescription& description) {
  std::vector<const PackageEntry*> in_walk_order;
  for (const PackageEntry& entry : description.entries) in_walk_order.push_back(&entry);
  // Example: entries A and C in a section walked second and B in one walked first come out B, A, C
  // and are numbered 1, 2, 3.
  std::stable_sort(in_walk_order.begin(), in_walk_order.end(),
                   [](const PackageEntry* a, const PackageEntry* b) {
                     return WalkPosition(*a) < WalkPosition(*b);
                   });
  std::vector<NumberedEntry> numbered;
  int records = 0;
  for (const PackageEntry* entry : in_walk_order) {
    std::string chunk_name;
    if (entry->action != EntryAction::kDelete) {
      // records counts only entries with chunks, so a deletion takes a number but no chunk index:
      // "delete X" then "replace Y" gives numbers 1 and 2, with Y taking ChunkName(0).
      chunk_name = ChunkName(records++);
    }
    numbered.push_back({entry, static_cast<int>(numbered.size()) + 1, std::move(chunk_name)});
  }
  return numbered;
}

// Any action the switch does not name, kReplace included, yields 4.
int Flag(EntryAction action) {
  switch (action) {
    case EntryAction::kPatch:
      return 1;
    case EntryAction::kDelete:
      return 3;
    case EntryAction::kReplace:
      break;
  }
  return 4;
}

void AppendLine(std::string& text, std::string_view line) { text.append(line).append(kLineEnd); }

void AppendKey(std::string& text, std::string_view key, std::string_view value) {
  text.append(key).append("=").append(value).append(kLineEnd);
}

void AppendLittleEndian32(Bytes& bytes, std::uint32_t value) {
  // Least significant byte first: 0x00000102 becomes 02 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

Bytes ChunkRecord(const PackageEntry& entry, const Bytes& content) {
  // The compressed form stores the last letter of the name it stands for.
  return StoredRecord(content, entry.dest.back());
}

Bytes EntryRecord(const PackageEntry& entry, const FileReader& read_file) {
  // Only entries with a chunk reach here, because PayloadBytes skips deletions; everything but a
  // patch stores the new file itself.
  if (entry.action != EntryAction::kPatch) return ChunkRecord(entry, read_file(entry.new_file));
  const Bytes old_image = read_file(entry.old_file);
  const Bytes new_image = read_file(entry.new_file);
  const Bytes patch = patch::MakeDeltaPatch(old_image, new_image);
  // The proof runs before compression, so a patch that does not rebuild new_image throws
  // PackageError and no record is made.
  RequireProvedPatch(old_image, new_image, patch, entry.dest);
  return ChunkRecord(entry, patch);
}

std::string ParameterFileText(const PackageDescription& description) {
  std::string text;
  AppendLine(text, "[" + std::string(kBuildSection) + "]");
  AppendKey(text, kBuildVersionKey, std::to_string(description.build));
  if (description.command) {
    AppendLine(text, "[" + std::string(kGeneralSection) + "]");
    AppendKey(text, kCommandKey, *description.command);
  }
  return text;
}

std::string ManifestText(const PackageDescription& description) {
  const std::vector<NumberedEntry> entries = NumberEntries(description);
  std::string text;
  // Sections come in stored order while numbers come from walk order, so numbers need not ascend
  // through the text; a section with no entries still gets its header and a NumFiles=0 line.
  for (const ManifestSection& section : kManifestSections) {
    AppendLine(text, "[" + std::string(section.name) + "]");
    int count = 0;
    for (const NumberedEntry& numbered : entries) {
      if (numbered.entry->section != section.name) continue;
      const int number = numbered.number;
      if (!numbered.chunk_name.empty()) AppendKey(text, ManifestEntryKey(number, kEntryChunkField), numbered.chunk_name);
      AppendKey(text, ManifestEntryKey(number, kEntryDestField), numbered.entry->dest);
      AppendKey(text, ManifestEntryKey(number, kEntryActionField), std::to_string(Flag(numbered.entry->action)));
      ++count;
    }
    AppendKey(text, kEntryCountKey, std::to_string(count));
  }
  AppendLine(text, "[" + std::string(kGeneralSection) + "]");
  // TotalFiles counts deletions too, unlike the payload's record count.
  AppendKey(text, kTotalEntriesKey, std::to_string(entries.size()));
  return text;
}

Bytes PayloadBytes(const PackageDescription& description, const RecordSource& record_of) {
  Bytes payload;
  for (const NumberedEntry& numbered : NumberEntries(description)) {
    // Skipping by the same chunk_name test that NumberEntries used keeps record i matching
    // ChunkName(i).
    if (numbered.chunk_name.empty()) continue;
    const PackageEntry& entry = *numbered.entry;
    const Bytes record = record_of(entry);
    // The length field is 32 bits wide, so a bigger record is refused, naming the entry's
    // description line.
    if (record.size() > std::numeric_limits<std::uint32_t>::max()) {
      throw PackageError("line " + std::to_string(entry.line) + ": the chunk of \"" + entry.dest +
                         "\" is larger than a record can hold");
    }
    AppendLittleEndian32(payload, static_cast<std::uint32_t>(record.size()));
    payload.insert(payload.end(), record.begin(), record.end());
  }
  return payload;
}

PackageFiles MakePackage(const PackageDescription& description, const FileReader& read_file) {
  std::optional<std::uint32_t> updated_sum;
  for (const PackageEntry& entry : description.entries) {
    // A later deletion of the main executable clears any sum that an earlier entry set.
    if (!IsMainExecutableEntry(entry.section, entry.dest)) continue;
    // The walk applies the entries in order: the last one decides what stays installed.
    updated_sum = entry.action == EntryAction::kDelete
                      ? std::nullopt
                      : SumOnceStamped(read_file(entry.new_file), description.build);
  }
  return MakePackageFromRecords(
      description, [&read_file](const PackageEntry& entry) { return EntryRecord(entry, read_file); }, updated_sum);
}

PackageFiles MakePackageFromRecords(const PackageDescription& description,
                                    const RecordSource& record_of,
                                    std::optional<std::uint32_t> updated_sum) {
  PackageFiles files{ParameterFileText(description), ManifestText(description),
                     PayloadBytes(description, record_of), std::nullopt, std::nullopt};
  if (!description.accepted_sums.empty()) files.accepted_builds = AcceptedBuildsText(description.accepted_sums);
  if (updated_sum) files.updated_build = UpdatedBuildText(*updated_sum);
  return files;
}

}  // namespace qz::package_tool
