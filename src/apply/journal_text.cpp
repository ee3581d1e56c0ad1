#include "apply/journal_text.h"

#include <algorithm>

#include "format/dest_rule.h"
#include "format/manifest_format.h"
#include "format/windows_path.h"

namespace qz {

namespace {

// The lines that name a destination.
constexpr std::string_view kDestinationTags[] = {kJournalOriginalTag, kJournalNewTag, kJournalPatchTag};

// A journal line names what to undo: only a file of the installation, in a line the
// journal's writer writes. "committed" only ends a journal.
bool IsSoundLine(std::string_view line, bool last, const std::vector<std::string>& folders) {
  if (line == kJournalCommitted) return last;
  for (std::string_view tag : kDestinationTags) {
    if (line.starts_with(tag)) return IsInstallationFile(line.substr(tag.size()), folders);
  }
  return false;
}

// Whether some Dest the rules allow begins with `start`: its complete names pass the rules
// (any name after them would do), and its last name, which may go on, holds no character
// that no name holds.
bool IsStartOfDest(std::string_view start) {
  if (start.size() > kMostDestLength) return false;
  const std::size_t separator = start.rfind('\\');
  const std::size_t partial_at = separator == std::string_view::npos ? 0 : separator + 1;
  if (CheckDest(std::string(start.substr(0, partial_at)) + "x") != DestRefusal::kNone) return false;
  const DestRefusal partial = CheckRelativePath(std::string(start.substr(partial_at)) + "x");
  return partial != DestRefusal::kForbiddenCharacter && partial != DestRefusal::kDriveOrUnc;
}

// Whether `start` is the start of a path the writer writes: of a walked folder (as
// Windows resolves it), or of a file in one by a Dest the rules allow.
bool IsStartOfInstallationFile(std::string_view start, const std::vector<std::string>& folders) {
  return std::any_of(folders.begin(), folders.end(), [start](const std::string& folder) {
    if (const std::optional<std::string_view> dest = NameInsideFolder(start, folder)) return IsStartOfDest(*dest);
    return WindowsPathKey(folder).starts_with(WindowsPathKey(start));
  });
}

// What a write cut off leaves after the journal's last whole line: the start of a line its
// writer writes (its CR included), then the zeros of bytes that never reached the disk.
// Anything else there (a line ended otherwise, bytes the writer never writes) is damage.
bool IsTornRecord(std::string_view tail, const std::vector<std::string>& folders) {
  while (!tail.empty() && tail.back() == '\0') tail.remove_suffix(1);
  if (tail.empty()) return true;
  if (tail.back() == '\r') {
    tail.remove_suffix(1);
    return IsSoundLine(tail, true, folders);
  }
  if (kJournalCommitted.starts_with(tail)) return true;
  for (std::string_view tag : kDestinationTags) {
    if (tag.starts_with(tail)) return true;
    if (tail.starts_with(tag)) return IsStartOfInstallationFile(tail.substr(tag.size()), folders);
  }
  return false;
}

}  // namespace

bool IsInstallationFile(std::string_view path, const std::vector<std::string>& folders) {
  return std::any_of(folders.begin(), folders.end(), [path](const std::string& folder) {
    const std::optional<std::string_view> name = NameInsideFolder(path, folder);
    return name && CheckDest(*name) == DestRefusal::kNone;
  });
}

std::optional<std::vector<std::string>> ParseJournalText(std::string_view text,
                                                         const std::vector<std::string>& folders) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(kJournalLineEnd, start)) != std::string_view::npos;
       start = end + kJournalLineEnd.size()) {
    lines.emplace_back(text.substr(start, end - start));
  }
  if (!IsTornRecord(text.substr(start), folders)) return std::nullopt;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!IsSoundLine(lines[i], i + 1 == lines.size(), folders)) return std::nullopt;
  }
  return lines;
}

}  // namespace qz
