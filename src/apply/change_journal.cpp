#include "apply/change_journal.h"

#include <algorithm>
#include <functional>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>

#include "common/held_files.h"
#include "format/dest_rule.h"
#include "apply/discard_file.h"
#include "apply/journal_text.h"
#include "apply/manifest_entries.h"
#include "common/update_log.h"
#include "apply/whole_file.h"
#include "common/product.h"
#include "common/text.h"
#include "format/ascii.h"
#include "format/windows_path.h"
#include "platform/files.h"

namespace qz {

namespace pf = qz::platform;

namespace {

constexpr std::string_view kOriginalTag = kJournalOriginalTag;
constexpr std::string_view kNewTag = kJournalNewTag;
constexpr std::string_view kPatchTag = kJournalPatchTag;
constexpr std::string_view kCommitted = kJournalCommitted;
constexpr std::string_view kLineEnd = kJournalLineEnd;

enum class JournalState {
  kAbsent,      // no journal
  kUnreadable,  // one is there and could not be read (held open elsewhere, a failed read)
  kDamaged,     // not a journal this updater wrote, or one naming files outside the installation
  kRead,        // its lines are sound
};

struct JournalContent {
  JournalState state;
  std::vector<std::string> lines;
};

std::string JournalPath(std::string_view application_folder) {
  return std::string(application_folder) + "\\" + std::string(kJournalName);
}

std::string Beside(std::string_view destination, std::string_view suffix) {
  return std::string(destination) + std::string(suffix);
}

// What an update may leave beside a destination while it works on it, but for the
// original (which the undoing puts back) and the patch output (which is the update's only
// where a patch line claims it: "Temp" may well end a product's own name). False when one
// stays: the journal must then stay too, so that the next run removes it.
bool DiscardLeftovers(const std::string& destination) {
  bool discarded = true;
  for (std::string_view suffix : kWalkOnlySuffixes) {
    if (suffix != kOriginalSuffix) discarded = DiscardFile(Beside(destination, suffix)) && discarded;
  }
  return discarded;
}

// The most a journal of this updater holds: two lines for every entry of the largest
// manifest (its record and, for a patch, the patch line) and one for the main executable,
// each naming the longest path the walk composes, then "committed". One larger was not
// written by an update.
constexpr std::uint32_t kLargestJournal =
    (2 * kMostManifestEntries + 2) * (kOriginalTag.size() + kWalkPathBufferSize + kLineEnd.size());

// The journal's complete lines. The journal is read only as its writer writes it: lines
// ended by CR LF, then at most a record cut off (whose change had not begun, as each
// record reaches the disk before its change). A journal of no line and such a tail
// recorded nothing.
JournalContent ReadJournal(const std::string& path, const std::vector<std::string>& folders) {
  switch (pf::KindOfName(path)) {
    case pf::NameKind::kNothing: return {JournalState::kAbsent, {}};
    case pf::NameKind::kPlainFile: break;
    // A link, a file with other names, a folder, a pipe: not a journal this updater wrote,
    // and never followed or waited on.
    default: return {JournalState::kDamaged, {}};
  }
  // A journal that cannot be read whole is not an empty one.
  const WholeFile file = ReadWholeFile(path, kLargestJournal);
  if (file.too_large) return {JournalState::kDamaged, {}};
  if (!file.bytes) return {pf::PathExists(path) ? JournalState::kUnreadable : JournalState::kAbsent, {}};
  std::optional<std::vector<std::string>> lines = ParseJournalText(*file.bytes, folders);
  if (!lines) return {JournalState::kDamaged, {}};
  return {JournalState::kRead, std::move(*lines)};
}

// Puts back what one line recorded; a destination whose file it put back or removed is
// added to `changed`. False when an original could not be put back, or something the
// update made beside a destination could not be removed.
bool Undo(std::string_view line, std::vector<std::string>& changed) {
  if (line.starts_with(kPatchTag)) {
    return DiscardFile(Beside(line.substr(kPatchTag.size()), kPatchOutputSuffix));
  }
  if (line.starts_with(kOriginalTag)) {
    const std::string destination(line.substr(kOriginalTag.size()));
    const bool discarded = DiscardLeftovers(destination);
    const std::string original = Beside(destination, kOriginalSuffix);
    // Without the original aside, the destination itself is still the original.
    if (!pf::PathExists(original)) return discarded;
    // A move fails when its target exists, so the changed file goes first.
    if (!DiscardFile(destination) || !MoveFileWaitingOutHolds(original, destination)) return false;
    changed.push_back(destination);
    return discarded;
  }
  if (line.starts_with(kNewTag)) {
    const std::string destination(line.substr(kNewTag.size()));
    const bool discarded = DiscardLeftovers(destination);
    if (!pf::PathExists(destination)) return discarded;
    if (!DiscardFile(destination)) return false;
    changed.push_back(destination);
    return discarded;
  }
  return true;
}

// Removes an original that a complete update no longer needs. A complete update leaves
// nothing else beside its destinations: every new file took its destination's place.
bool Forget(std::string_view line) {
  if (!line.starts_with(kOriginalTag)) return true;
  return DiscardFile(Beside(line.substr(kOriginalTag.size()), kOriginalSuffix));
}

// A journal read once more when the first reading fails, for the same reason.
JournalContent ReadJournalRetried(const std::string& path, const std::vector<std::string>& folders) {
  JournalContent content = ReadJournal(path, folders);
  return content.state == JournalState::kUnreadable ? ReadJournal(path, folders) : content;
}

// Puts back what the lines recorded, newest first, and makes what it put back safe on the
// disk before the journal goes: a journal removed ahead of it could leave a power cut
// nothing to finish. False (the journal kept) when an original could not be put back.
bool RollBackLines(const std::vector<std::string>& lines, const std::string& journal) {
  bool restored = true;
  std::vector<std::string> changed;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) restored = Undo(*line, changed) && restored;
  return restored && pf::FlushToDisk(changed) && DiscardFile(journal);
}

bool IsCommitted(const std::vector<std::string>& lines) {
  return !lines.empty() && lines.back() == kCommitted;
}

}  // namespace

ChangeJournal::ChangeJournal(std::string_view application_folder)
    : application_folder_(application_folder), journal_path_(JournalPath(application_folder)) {}

void ChangeJournal::CloseJournal() {
  // Every line that counts was flushed when it was written: a failed close loses nothing
  // (and so a journal left open at the end of a walk is closed with the ChangeJournal).
  static_cast<void>(journal_.Close());
}

bool ChangeJournal::OpenJournal() {
  if (journal_.valid()) return !broken_;
  // Closed by the commit or the rollback: nothing more may be recorded.
  if (wrote_journal_) return false;
  // Created only where no journal is: one that is there is an earlier run's, which a run
  // must finish first; this run then records, and so changes, nothing. Only once the
  // journal is this run's may what stands beside a destination be taken for stale.
  // A journal just removed that another program still holds stands there until it lets go.
  journal_ = pf::ScopedFile(OpenFileWaitingOutHolds(journal_path_, pf::OpenMode::kWriteExclusiveNewOnly));
  wrote_journal_ = journal_.valid();
  return wrote_journal_;
}

bool ChangeJournal::Append(std::string_view line) {
  if (!OpenJournal()) return false;
  const std::string text = std::string(line) + std::string(kLineEnd);
  const auto size = static_cast<std::uint32_t>(text.size());
  // The record must be on the disk before the change it announces.
  if (pf::WriteAll(journal_.get(), text.data(), size).ok && pf::FlushFile(journal_.get())) {
    length_ += size;
    lines_.emplace_back(line);
    return true;
  }
  // A write that failed may have put part of the record down. The journal goes back to
  // its last whole line; when it cannot, no later record may follow the torn one (the
  // reader would take the two for one line, which names nothing).
  if (!pf::SetFileLength(journal_.get(), length_) || !pf::SeekFromStart(journal_.get(), length_) ||
      !pf::FlushFile(journal_.get())) {
    broken_ = true;
  }
  return false;
}

bool ChangeJournal::Recorded(const std::string& destination) const {
  return keys_.count(WindowsPathKey(destination)) != 0;
}

std::optional<std::string> ChangeJournal::LineFor(const std::string& destination) {
  // A folder where a file is to be changed: the entry cannot complete, and nothing of the
  // folder may move.
  if (pf::IsFolder(destination)) return std::nullopt;
  const bool exists = pf::PathExists(destination);
  // What stands where the original is to be kept is not this update's: it is never taken
  // for the original, nor removed (FindForeignScratchFile).
  if (exists && (pf::KindOfName(Beside(destination, kOriginalSuffix)) != pf::NameKind::kNothing ||
                 pf::KindOfName(Beside(destination, kOriginalCopySuffix)) != pf::NameKind::kNothing)) {
    return std::nullopt;
  }
  return std::string(exists ? kOriginalTag : kNewTag) + destination;
}

void ChangeJournal::Remember(const std::string& destination, const std::string& line) {
  destinations_.push_back(destination);
  keys_.insert(WindowsPathKey(destination));
  if (line.rfind(kOriginalTag, 0) == 0) {
    original_keys_.insert(WindowsPathKey(destination));
  }
}

bool ChangeJournal::Record(const std::string& destination) {
  if (Recorded(destination)) return true;
  if (!OpenJournal()) return false;
  const std::optional<std::string> line = LineFor(destination);
  if (!line || !Append(*line)) return false;
  Remember(destination, *line);
  return true;
}

bool ChangeJournal::RecordAll(const std::vector<PlannedChange>& changes) {
  if (!OpenJournal()) return false;
  std::string text;
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, std::string>> recorded;
  std::set<std::string> seen;
  std::set<std::string> patched;
  for (const PlannedChange& change : changes) {
    const std::string key = WindowsPathKey(change.destination);
    if (!Recorded(change.destination) && seen.insert(key).second) {
      const std::optional<std::string> line = LineFor(change.destination);
      // One that cannot be recorded (a folder) is left out: its entry's Record fails it.
      if (!line) continue;
      lines.push_back(*line);
      recorded.emplace_back(change.destination, *line);
    }
    // The patch output's name is the update's only for a destination patched.
    if (change.patched && patched.insert(key).second) lines.push_back(std::string(kPatchTag) + change.destination);
  }
  if (lines.empty()) return true;
  for (const std::string& line : lines) text += line + std::string(kLineEnd);
  text.resize(text.size() - kLineEnd.size());  // Append ends the last line
  if (!Append(text)) return false;
  // One write, many lines: the rollback reads them one by one.
  lines_.pop_back();
  for (const auto& [destination, line] : recorded) Remember(destination, line);
  lines_.insert(lines_.end(), lines.begin(), lines.end());
  return true;
}

bool ChangeJournal::SetOriginalAside(const std::string& destination) {
  const std::string original = Beside(destination, kOriginalSuffix);
  const bool has_original = original_keys_.count(WindowsPathKey(destination)) != 0;
  if (!has_original || pf::PathExists(original)) return DiscardFile(destination);
  // Renamed, not copied: the original keeps its bytes and its attributes.
  return MoveFileWaitingOutHolds(destination, original) && !pf::PathExists(destination);
}

bool ChangeJournal::CopyOriginalAside(const std::string& destination) {
  const std::string original = Beside(destination, kOriginalSuffix);
  if (pf::PathExists(original) || !pf::PathExists(destination)) return true;
  const std::string copy = Beside(destination, kOriginalCopySuffix);
  if (!CopyFileAsNewWaitingOutHolds(destination, copy)) {
    // One that stays is removed by the undoing, with the rest beside the destination.
    static_cast<void>(DiscardFile(copy));
    return false;
  }
  // Written through to the disk before it stands in for the original. A read-only copy
  // cannot be opened for that (which is not waited for); it is moved as it is.
  pf::ScopedFile file(OpenFileWaitingOutHolds(copy, pf::OpenMode::kReadWriteExclusiveExisting, HoldErrors::kSharingOnly));
  if (file.valid()) {
    const bool flushed = pf::FlushFile(file.get());
    if (!file.Close() || !flushed) {
      static_cast<void>(DiscardFile(copy));  // as above
      return false;
    }
  }
  // The rename reaches the disk before the file is changed where it is: a power cut
  // that lost it would leave the changed file standing for its own original.
  if (!MoveFileWaitingOutHolds(copy, original) || !pf::FlushToDisk({original})) return false;
  // Changed where it stands, a link would carry the change to the file it names, and a
  // file with other names would change under all of them (trees copied as hard links).
  // Such a name becomes a file of its own, made from the original just set aside; what
  // the link named and the other names keep their bytes.
  if (pf::KindOfName(destination) == pf::NameKind::kPlainFile) return true;
  return DiscardFile(destination) && CopyFileWaitingOutHolds(original, destination, /*overwrite=*/false) &&
         pf::FlushToDisk({destination});
}

std::optional<std::string> FindForeignScratchFile(const std::string& destination, bool patched) {
  for (std::string_view suffix : kWalkSuffixes) {
    if (suffix == kPatchOutputSuffix && !patched) continue;
    std::string name = Beside(destination, suffix);
    if (pf::KindOfName(name) != pf::NameKind::kNothing) return name;
  }
  return std::nullopt;
}

bool ChangeJournal::RollBack() {
  if (!wrote_journal_) return true;  // nothing recorded, and no journal of this run's
  CloseJournal();
  return RollBackLines(lines_, journal_path_);
}

bool ChangeJournal::Commit() {
  if (destinations_.empty()) {
    // Nothing was recorded, so nothing changed: a journal made for nothing goes.
    CloseJournal();
    return !wrote_journal_ || DiscardFile(journal_path_);
  }
  // Every new file and every rename of this update is on the disk before the mark that
  // lets the originals go.
  if (!pf::FlushToDisk(destinations_) || !Append(kCommitted)) return false;
  CloseJournal();
  // From here on the update is complete, whatever happens: a run that finds the journal
  // only removes these originals (one that cannot go now is removed then).
  for (const std::string& destination : destinations_) {
    if (original_keys_.count(WindowsPathKey(destination)) != 0) {
      static_cast<void>(DiscardFile(Beside(destination, kOriginalSuffix)));
    }
  }
  return true;
}

namespace {

// Removes what a completed update left: the originals it replaced, which the commit could
// not remove (a file another program held open). Each one found is noted in "RegLog.txt"
// of the temporary folder, as the walk's failures are. False while one stays.
bool TidyUpCompletedUpdate(const std::vector<std::string>& lines) {
  const std::string log = pf::TempFolder() + std::string(kErrorLogName);
  bool tidied = true;
  for (const std::string& line : lines) {
    if (line.rfind(kOriginalTag, 0) != 0) continue;
    const std::string original = Beside(line.substr(kOriginalTag.size()), kOriginalSuffix);
    if (!pf::PathExists(original)) continue;
    const bool removed = Forget(line);
    AppendLogLine(log, std::string(removed ? "Removed Leftover File: " : "Cannot Remove Leftover File: ") +
                           original + std::string(kLineEnd));
    tidied = removed && tidied;
  }
  return tidied;
}

}  // namespace

bool CloseCompletedJournal(std::string_view application_folder, const std::vector<std::string>& folders) {
  const std::string journal = JournalPath(application_folder);
  const JournalContent content = ReadJournalRetried(journal, folders);
  if (content.state != JournalState::kRead || !IsCommitted(content.lines)) return !pf::PathExists(journal);
  // An original the commit could not remove is removed now; while one is left, the
  // journal stays for the next run to finish.
  return TidyUpCompletedUpdate(content.lines) && DiscardFile(journal);
}

Recovery RecoverInterruptedUpdate(std::string_view application_folder, const std::vector<std::string>& folders,
                                  const std::function<bool()>& record_completion,
                                  const std::function<bool()>& before_moving) {
  const std::string journal = JournalPath(application_folder);
  const JournalContent content = ReadJournalRetried(journal, folders);
  switch (content.state) {
    case JournalState::kAbsent: return Recovery::kNothingLeft;
    case JournalState::kUnreadable: return Recovery::kNotPutBack;
    // Nothing of it is undone: a guess could only move files the update never touched.
    case JournalState::kDamaged: return Recovery::kDamaged;
    case JournalState::kRead: break;
  }
  // Nothing moves while the application may still hold the files.
  if (before_moving && !before_moving()) return Recovery::kApplicationHeldOn;
  if (!IsCommitted(content.lines)) {
    return RollBackLines(content.lines, journal) ? Recovery::kNothingLeft : Recovery::kNotPutBack;
  }
  // The update had completed, whatever is left of it: its outcome is recorded even while
  // an original stays, and the journal goes only once nothing is left and the outcome is
  // on the disk (a journal removed before that would leave the client never told).
  const bool tidied = TidyUpCompletedUpdate(content.lines);
  const bool recorded = record_completion();
  return tidied && recorded && DiscardFile(journal) ? Recovery::kNothingLeft : Recovery::kCompletedJournalStays;
}

}  // namespace qz
