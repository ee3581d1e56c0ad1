#include "apply/change_journal.h"

#include <algorithm>
#include <functional>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>

#include "apply/discard_file.h"
#include "common/product.h"
#include "platform/files.h"

namespace qz {

namespace pf = qz::platform;

namespace {

constexpr std::string_view kOriginalTag = "original\t";
constexpr std::string_view kNewTag = "new\t";
constexpr std::string_view kCommitted = "committed";
constexpr std::string_view kLineEnd = "\r\n";

std::string JournalPath(std::string_view application_folder) {
  return std::string(application_folder) + "\\" + std::string(kJournalName);
}

std::string Beside(std::string_view destination, std::string_view suffix) {
  return std::string(destination) + std::string(suffix);
}

// Two spellings of one Windows path: letter case and doubled separators do not count.
std::string PathKey(std::string_view path) {
  std::string key;
  for (char c : path) {
    if (c == '\\' && !key.empty() && key.back() == '\\') continue;
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

// What an update leaves beside a destination while it works on it.
void DiscardLeftovers(const std::string& destination) {
  for (std::string_view suffix : {kPartialSuffix, kPatchOutputSuffix, kExpandedPatchSuffix, kOriginalCopySuffix}) {
    DiscardFile(Beside(destination, suffix));
  }
}

// The journal's complete lines; a line cut short by the end of an interrupted write is
// not one (the change it announced had not begun). Nothing without a journal.
std::optional<std::vector<std::string>> ReadJournal(const std::string& path) {
  pf::FileHandle file = pf::OpenFile(path, pf::OpenMode::kReadExclusiveExisting);
  if (!file.valid()) return std::nullopt;
  std::string text(pf::FileSize(file), '\0');
  const auto read = text.empty() ? std::optional<std::uint32_t>(0)
                                 : pf::ReadFile(file, text.data(), static_cast<std::uint32_t>(text.size()));
  pf::CloseFile(file);
  // A journal that cannot be read whole is not an empty one.
  if (!read || *read != text.size()) return std::nullopt;
  std::vector<std::string> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(kLineEnd, start);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + kLineEnd.size();
  }
  return lines;
}

// Puts back what one line recorded. False when an original could not be put back.
bool Undo(const std::string& line) {
  if (line.rfind(kOriginalTag, 0) == 0) {
    const std::string destination = line.substr(kOriginalTag.size());
    DiscardLeftovers(destination);
    const std::string original = Beside(destination, kOriginalSuffix);
    // Without the original aside, the destination itself is still the original.
    if (!pf::PathExists(original)) return true;
    // A move fails when its target exists, so the changed file goes first.
    if (!DiscardFile(destination)) return false;
    return pf::MoveFile(original, destination);
  }
  if (line.rfind(kNewTag, 0) == 0) {
    const std::string destination = line.substr(kNewTag.size());
    DiscardLeftovers(destination);
    return DiscardFile(destination);
  }
  return true;
}

// Removes an original that a complete update no longer needs. A complete update leaves
// nothing else beside its destinations: every new file took its destination's place.
bool Forget(const std::string& line) {
  if (line.rfind(kOriginalTag, 0) != 0) return true;
  return DiscardFile(Beside(line.substr(kOriginalTag.size()), kOriginalSuffix));
}

// A journal read once more when the first reading fails, for the same reason.
std::optional<std::vector<std::string>> ReadJournalRetried(const std::string& path) {
  std::optional<std::vector<std::string>> lines = ReadJournal(path);
  return lines ? lines : ReadJournal(path);
}

bool RollBackLines(const std::vector<std::string>& lines, const std::string& journal) {
  bool restored = true;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) restored = Undo(*line) && restored;
  return restored && DiscardFile(journal);
}

bool IsCommitted(const std::vector<std::string>& lines) {
  return !lines.empty() && lines.back() == kCommitted;
}

}  // namespace

ChangeJournal::ChangeJournal(std::string_view application_folder)
    : application_folder_(application_folder), journal_path_(JournalPath(application_folder)) {}

bool ChangeJournal::Append(std::string_view line) {
  pf::FileHandle file = pf::OpenFile(journal_path_, pf::OpenMode::kWriteExclusiveOpenAlways);
  if (!file.valid()) return false;
  const std::string text = std::string(line) + std::string(kLineEnd);
  const bool written = pf::SeekFromStart(file, pf::FileSize(file)) &&
                       pf::WriteFile(file, text.data(), static_cast<std::uint32_t>(text.size())) ==
                           text.size();
  // The record must be on the disk before the change it announces.
  const bool flushed = written && pf::FlushFile(file);
  return pf::CloseFile(file) && flushed;
}

bool ChangeJournal::Recorded(const std::string& destination) const {
  return keys_.count(PathKey(destination)) != 0;
}

std::optional<std::string> ChangeJournal::LineFor(const std::string& destination) {
  // A folder where a file is to be changed: the entry cannot complete, and nothing of the
  // folder may move.
  if (pf::IsFolder(destination)) return std::nullopt;
  const bool exists = pf::PathExists(destination);
  if (exists) {
    // No journal was open when the update began, so whatever stands at these names is
    // stale and must not be taken for this destination's original.
    if (!DiscardFile(Beside(destination, kOriginalSuffix)) ||
        !DiscardFile(Beside(destination, kOriginalCopySuffix))) {
      return std::nullopt;
    }
  }
  return std::string(exists ? kOriginalTag : kNewTag) + destination;
}

void ChangeJournal::Remember(const std::string& destination, const std::string& line) {
  destinations_.push_back(destination);
  keys_.insert(PathKey(destination));
  if (line.rfind(kOriginalTag, 0) == 0) {
    original_keys_.insert(PathKey(destination));
  }
}

bool ChangeJournal::Record(const std::string& destination) {
  if (Recorded(destination)) return true;
  const std::optional<std::string> line = LineFor(destination);
  if (!line || !Append(*line)) return false;
  Remember(destination, *line);
  return true;
}

bool ChangeJournal::RecordAll(const std::vector<std::string>& destinations) {
  std::string lines;
  std::vector<std::pair<std::string, std::string>> recorded;
  std::set<std::string> seen;
  for (const std::string& destination : destinations) {
    if (Recorded(destination) || !seen.insert(PathKey(destination)).second) continue;
    const std::optional<std::string> line = LineFor(destination);
    if (!line) continue;
    lines += *line + std::string(kLineEnd);
    recorded.emplace_back(destination, *line);
  }
  if (recorded.empty()) return true;
  lines.resize(lines.size() - kLineEnd.size());  // Append ends the last line
  if (!Append(lines)) return false;
  for (const auto& [destination, line] : recorded) Remember(destination, line);
  return true;
}

bool ChangeJournal::SetOriginalAside(const std::string& destination) {
  const std::string original = Beside(destination, kOriginalSuffix);
  const bool has_original = original_keys_.count(PathKey(destination)) != 0;
  if (!has_original || pf::PathExists(original)) return DiscardFile(destination);
  // Renamed, not copied: the original keeps its bytes and its attributes.
  return pf::MoveFile(destination, original) && !pf::PathExists(destination);
}

bool ChangeJournal::CopyOriginalAside(const std::string& destination) {
  const std::string original = Beside(destination, kOriginalSuffix);
  if (pf::PathExists(original) || !pf::PathExists(destination)) return true;
  const std::string copy = Beside(destination, kOriginalCopySuffix);
  if (!pf::CopyFileAsNew(destination, copy)) {
    DiscardFile(copy);
    return false;
  }
  // Written through to the disk before it stands in for the original. A read-only copy
  // cannot be opened for that; it is moved as it is.
  pf::FileHandle file = pf::OpenFile(copy, pf::OpenMode::kReadWriteExclusiveExisting);
  if (file.valid()) {
    const bool flushed = pf::FlushFile(file);
    if (!pf::CloseFile(file) || !flushed) {
      DiscardFile(copy);
      return false;
    }
  }
  return pf::MoveFile(copy, original);
}

bool ChangeJournal::RollBack() {
  const std::optional<std::vector<std::string>> lines = ReadJournalRetried(journal_path_);
  if (!lines) return !pf::PathExists(journal_path_);
  return RollBackLines(*lines, journal_path_);
}

bool ChangeJournal::Commit() {
  if (destinations_.empty()) return true;
  if (!Append(kCommitted)) return false;
  // From here on the update is complete, whatever happens: a run that finds the journal
  // only removes these originals.
  for (const std::string& destination : destinations_) {
    if (original_keys_.count(PathKey(destination)) != 0) {
      DiscardFile(Beside(destination, kOriginalSuffix));
    }
  }
  return true;
}

bool CloseCompletedJournal(std::string_view application_folder) {
  const std::string journal = JournalPath(application_folder);
  const std::optional<std::vector<std::string>> lines = ReadJournalRetried(journal);
  if (!lines || !IsCommitted(*lines)) return !pf::PathExists(journal);
  // An original the commit could not remove is removed now; while one is left, the
  // journal stays for the next run to finish.
  bool forgotten = true;
  for (const std::string& line : *lines) forgotten = Forget(line) && forgotten;
  return forgotten && DiscardFile(journal);
}

bool RecoverInterruptedUpdate(std::string_view application_folder,
                              const std::function<void()>& record_completion) {
  const std::string journal = JournalPath(application_folder);
  const std::optional<std::vector<std::string>> lines = ReadJournalRetried(journal);
  if (!lines) return !pf::PathExists(journal);
  if (!IsCommitted(*lines)) return RollBackLines(*lines, journal);
  // The update had completed; its outcome may not have been recorded yet.
  bool forgotten = true;
  for (const std::string& line : *lines) forgotten = Forget(line) && forgotten;
  record_completion();
  return forgotten && DiscardFile(journal);
}

}  // namespace qz
