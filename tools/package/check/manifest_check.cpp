/*
 * Checks a manifest's text the way the updater's walk reads it, and collects each problem as a
 * line that begins "manifest.ini: ". CheckManifest builds one ManifestChecker from a ProfileIndex
 * of the text and the number of payload records. Check walks kWalkedManifestSections in order and
 * hands each CheckSection the next free entry number, so the numbers run on from one section to
 * the next. Each entry's action, Dest and chunk are checked as it is reached, and the checker
 * keeps the accepted Dests and the chunk positions already used. TotalFiles, the sections the walk
 * never reads and Dest clashes across sections are checked only after the walk, because they need
 * the entries of every section.
 */
#include "manifest_check.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "format/ascii.h"
#include "format/dest_rule.h"
#include "format/manifest_format.h"
#include "format/payload.h"
#include "format/profile_text.h"
#include "format/profile_values.h"

namespace qz::package_tool {

namespace {


constexpr std::string_view kPrefix = "manifest.ini: ";


// The entry number of a key the walk reads ("file12dest", as the index lists it: lower
// case), or nothing for any other key. A number with a leading zero is never read.
std::optional<int> EntryNumberOfKey(std::string_view key) {
  constexpr std::string_view kFile = "file";
  if (!key.starts_with(kFile)) return std::nullopt;
  key.remove_prefix(kFile.size());
  // The first field whose suffix matches decides. "file12dest" leaves the digits "12", and
  // "filedest" leaves no digits and is refused.
  for (std::string_view field : {"flag", "dest", "cab"}) {
    if (!key.ends_with(field)) continue;
    const std::string_view digits = key.substr(0, key.size() - field.size());
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // from_chars would read "012" as 12, so a leading zero is refused on its own check. The end
    // must reach the last digit, so "file1xdest" is not an entry, and a number too large for an
    // int sets the error.
    if (digits.empty() || digits.front() == '0' || error != std::errc() || end != digits.data() + digits.size()) {
      return std::nullopt;
    }
    return number;
  }
  return std::nullopt;
}

// The entry numbers that a section's keys name.
std::vector<int> EntryNumbersOfKeys(const qz::ProfileIndex& index, std::string_view section) {
  std::vector<int> numbers;
  for (const std::string& key : index.KeyNames(section)) {
    if (const auto number = EntryNumberOfKey(key)) numbers.push_back(*number);
  }
  // The flag, dest and cab keys of one entry give the same number; sorting and then unique leave
  // each number once, in ascending order.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

class ManifestChecker {
 public:
  ManifestChecker(std::string_view manifest, int payload_records)
      : index_(std::string(manifest)), records_(payload_records) {}

  std::vector<std::string> Check() {
    // Entry numbers start at 1 and carry on across sections. If two sections have NumFiles 2 and
    // 3, they take entries 1 to 2 and 3 to 5, next ends at 6, and entries is 5.
    int next = 1;
    for (std::string_view section : kWalkedManifestSections) next = CheckSection(section, next);
    const int entries = next - 1;
    // Each section is capped on its own, so the sum over all sections can still pass the limit.
    if (entries > kMostManifestEntries) {
      Refuse("the sections number " + std::to_string(entries) + " entries; entry numbers stop at " +
             std::to_string(kMostManifestEntries));
    }
    CheckTotal(entries);
    CheckSectionsNeverWalked();
    CheckPatchOutputs();
    // The list is moved out, not copied; CheckManifest uses a new checker for each call.
    return std::move(problems_);
  }

 private:
  void Refuse(const std::string& problem) { problems_.push_back(std::string(kPrefix) + problem); }

  std::optional<std::string_view> Value(std::string_view section, std::string_view key) const {
    return index_.Find(section, key);
  }

  // "[Core] entry 3 (Dest "Readme.txt")": how a problem names an entry.
  std::string EntryName(std::string_view section, int number) const {
    std::string name = "[" + std::string(section) + "] entry " + std::to_string(number);
    // The Dest is read with no length limit, so the name shows the whole Dest even where the
    // updater's reader would cut it.
    if (const auto dest = Value(section, ManifestEntryKey(number, kEntryDestField))) {
      name += " (Dest \"" + qz::ProfileStringAsRead(dest, "", std::numeric_limits<std::size_t>::max()) + "\")";
    }
    return name;
  }

  // Checks the entries that the section's NumFiles gives it, from `first`; returns the
  // number after them.
  int CheckSection(std::string_view section, int first) {
    // A missing NumFiles reads as 0.
    int count = qz::ProfileIntAsRead(Value(section, kEntryCountKey), 0);
    if (count < 0) {
      Refuse("[" + std::string(section) + "] NumFiles is " + std::to_string(count) + ", less than 0");
      // A negative count is reported and then treated as 0, so every entry key in the section is
      // still reported as unread.
      count = 0;
    }
    // The cap stops a huge NumFiles from making the loop run over a vast range of numbers.
    count = std::min(count, kMostManifestEntries);
    const int end = first + count;
    for (int number = first; number < end; ++number) CheckEntry(section, number);
    // A key whose number falls outside the section's range is never reached by the walk. For
    // example, NumFiles 2 starting at 3 covers entries 3 and 4, so a file5dest key is refused.
    for (int number : EntryNumbersOfKeys(index_, section)) {
      if (number >= first && number < end) continue;
      const std::string range = count == 0 ? "none" : "the entries " + std::to_string(first) + " to " +
                                                          std::to_string(end - 1);
      Refuse(EntryName(section, number) + ": the walk never reads it; the section's NumFiles " +
             std::to_string(count) + " gives it " + range);
    }
    return end;
  }

  void CheckEntry(std::string_view section, int number) {
    // A missing action and an explicit kActionNone read the same, so one message covers both.
    const int action = qz::ProfileIntAsRead(Value(section, ManifestEntryKey(number, kEntryActionField)), kActionNone);
    if (action == kActionNone) {
      Refuse(EntryName(section, number) + ": " + ManifestEntryKey(number, kEntryActionField) +
             " is missing or 0, so the numbers do not run on without gaps");
      return;
    }
    // An entry with an action outside this range gets no Dest or chunk check.
    if (action < kActionPatch || action > kActionReplaceToo) {
      Refuse(EntryName(section, number) + ": action " + std::to_string(action) +
             " is not one the walk applies (1 patch, 2 or 4 replace, 3 delete)");
      return;
    }
    CheckDestOf(section, number);
    // A deletion takes no chunk, so only the other actions claim a payload record.
    if (action != kActionDelete) CheckChunkOf(section, number);
  }

  void CheckDestOf(std::string_view section, int number) {
    const std::optional<std::string_view> value = Value(section, ManifestEntryKey(number, kEntryDestField));
    const std::string whole = qz::ProfileStringAsRead(value, "", std::numeric_limits<std::size_t>::max());
    // The reader's cut depends on quotes too; what it keeps must be the whole Dest.
    const bool cut = qz::ProfileStringAsRead(value, "", kManifestValueBufferSize) != whole;
    // A Dest the reader would cut is refused for that reason alone, before CheckDest looks at it.
    const DestRefusal refusal = cut ? DestRefusal::kCutByReader : CheckDest(whole);
    if (refusal != DestRefusal::kNone) {
      Refuse(EntryName(section, number) + ": the Dest " + DescribeDestRefusal(refusal));
      return;
    }
    // Only Dests that pass are added, and both lists grow together. The same index in
    // accepted_dests_ and accepted_entries_ therefore names the same entry, and CheckPatchOutputs
    // relies on this.
    accepted_dests_.push_back(whole);
    accepted_entries_.emplace_back(section, number);
  }

  // A Dest that is another's with "Temp" appended, in its section or in another: the
  // folders of the sections come from the registry and may be one folder.
  void CheckPatchOutputs() {
    // clash.output and clash.destination are indexes into accepted_dests_, which is why they also
    // index accepted_entries_.
    for (const PatchOutputClash& clash : FindPatchOutputClashes(accepted_dests_)) {
      const auto& [section, number] = accepted_entries_[clash.output];
      const auto& [other_section, other_number] = accepted_entries_[clash.destination];
      Refuse(EntryName(section, number) + ": the Dest " + DescribeDestRefusal(DestRefusal::kPatchOutputOfAnother) +
             "; the other is " + EntryName(other_section, other_number));
    }
  }

  void CheckChunkOf(std::string_view section, int number) {
    // The chunk name is read with the same buffer size the updater uses.
    const std::string chunk =
        qz::ProfileStringAsRead(Value(section, ManifestEntryKey(number, kEntryChunkField)), "", kManifestValueBufferSize);
    const std::optional<int> position = ChunkPosition(chunk);
    // With 3 records the valid names run from ChunkName(0) to ChunkName(2). A name whose position
    // is 3 or more, or any name that is not a chunk name, is refused.
    if (!position || *position >= records_) {
      const std::string records =
          records_ == 0 ? "no records" : "the records " + ChunkName(0) + " to " + ChunkName(records_ - 1);
      Refuse(EntryName(section, number) + ": CAB \"" + chunk + "\" names no payload record (the payload holds " +
             records + ")");
      return;
    }
    // The first entry to claim a record position keeps it; each later entry that names the same
    // position is reported against that first entry.
    const auto [user, added] = chunk_users_.try_emplace(*position, EntryName(section, number));
    if (!added) {
      Refuse(EntryName(section, number) + ": CAB \"" + chunk + "\" is also the chunk of " + user->second +
             ", and the first expansion consumes it");
    }
  }

  void CheckTotal(int entries) {
    const std::optional<std::string_view> value = Value(kGeneralSection, kTotalEntriesKey);
    // A missing TotalFiles reads as -1. With 0 entries, a missing or 0 total passes, but with 3
    // entries a total of 0 is refused.
    const int total = qz::ProfileIntAsRead(value, -1);
    // The updater takes 0, less or a missing TotalFiles as "no files".
    if (total == entries || (entries == 0 && total <= 0)) return;
    Refuse("[General] TotalFiles " + (value ? "is " + std::to_string(total) : std::string("is missing")) +
           ", but the sections' NumFiles number " + std::to_string(entries) + " entries");
  }

  // A section that the walk never reads must not hold entries: they would never be applied.
  void CheckSectionsNeverWalked() {
    const auto& walked = kWalkedManifestSections;
    for (std::string_view section : index_.section_names()) {
      // Section names are compared ignoring ASCII case, since the file's spelling may differ from
      // the walk's list; [General] is skipped as well.
      const bool is_walked = std::any_of(walked.begin(), walked.end(), [section](std::string_view name) {
        return EqualsIgnoreAsciiCase(name, section);
      });
      if (is_walked || EqualsIgnoreAsciiCase(section, kGeneralSection)) continue;
      const int count = qz::ProfileIntAsRead(Value(section, kEntryCountKey), 0);
      const std::vector<int> numbers = EntryNumbersOfKeys(index_, section);
      // A section holds entries if its NumFiles is nonzero or it has any entry key.
      if (count != 0 || !numbers.empty()) {
        Refuse("[" + std::string(section) + "] is a section the walk never reads, yet it holds entries");
      }
    }
  }

  // Built once from the manifest text; every lookup in the checker goes through it.
  const qz::ProfileIndex index_;
  // The number of payload records that CheckPayload could tell apart.
  const int records_;
  std::map<int, std::string> chunk_users_;  // by record position: the entry that uses it
  std::vector<std::string> accepted_dests_;    // the Dests accepted, of every section
  std::vector<std::pair<std::string_view, int>> accepted_entries_;  // their sections and numbers
  // The problems, in the order they were found.
  std::vector<std::string> problems_;
};

}  // namespace

std::vector<std::string> CheckManifest(std::string_view manifest, int payload_records) {
  return ManifestChecker(manifest, payload_records).Check();
}

}  // namespace qz::package_tool
