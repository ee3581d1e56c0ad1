#include "format/dest_rule.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>

#include "format/ascii.h"
#include "format/manifest_format.h"
#include "format/updater_names.h"
#include "format/windows_path.h"

namespace qz {

namespace {

// The longest name a Windows volume takes.
constexpr std::size_t kMaxNameLength = 255;

// While an entry is applied its destination's name gets one of these appended: the partial
// file, the original kept for a rollback, the copy of the main executable's original, the
// patch output. The name must stay a name with the longest of them.
constexpr std::size_t kLongestWalkSuffix = [] {
  std::size_t longest = 0;
  for (const std::string_view suffix : kWalkSuffixes) longest = std::max(longest, suffix.size());
  return longest;
}();

constexpr std::string_view kForbiddenCharacters = "<>:\"/|?*";

constexpr std::array<std::string_view, 22> kDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

bool EndsWithFolded(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && EqualsIgnoreAsciiCase(name.substr(name.size() - suffix.size()), suffix);
}

bool IsForbidden(char c) {
  return static_cast<unsigned char>(c) < 0x20 || kForbiddenCharacters.find(c) != std::string_view::npos;
}

// Windows opens the device for a device name whatever extension follows it ("nul.txt"),
// and drops blanks before the extension too.
bool IsDeviceName(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  return std::any_of(kDeviceNames.begin(), kDeviceNames.end(),
                     [stem](std::string_view device) { return EqualsIgnoreAsciiCase(stem, device); });
}

// Whether a name has the form of the short alias the file system gives a long name: a
// stem of at most 8 characters and an extension of at most 3, with a "~" in the stem
// followed by letters or digits to its end ("PROGRA~1", "README~1.TXT"; Wine's aliases
// are "READ~AB3.TXT"). Such a name may be another file's second name: "README~1.TXT" may
// be "Readme.txt~old", the original the update keeps beside "Readme.txt". Compared by their
// spelling alone, two names of one file would pass for two files.
bool IsShortNameAlias(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::string_view stem = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (stem.size() > 8 || extension.size() > 3) return false;
  const std::size_t tilde = stem.rfind('~');
  if (tilde == std::string_view::npos || tilde + 1 == stem.size()) return false;
  return std::all_of(stem.begin() + static_cast<std::ptrdiff_t>(tilde) + 1, stem.end(),
                     [](char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9'); });
}

// What one name of the Dest breaks; `last` for the file's own name, which gets the suffixes.
DestRefusal CheckName(std::string_view name, bool last) {
  if (name == "..") return DestRefusal::kParentSegment;
  if (std::any_of(name.begin(), name.end(), IsForbidden)) return DestRefusal::kForbiddenCharacter;
  if (name.empty()) return DestRefusal::kEmptyName;
  if (name.back() == '.' || name.back() == ' ') return DestRefusal::kTrailingDotOrBlank;
  if (IsDeviceName(name)) return DestRefusal::kDeviceName;
  const std::size_t longest = name.size() + (last ? kLongestWalkSuffix : 0);
  if (longest > kMaxNameLength) return DestRefusal::kNameTooLong;
  return DestRefusal::kNone;
}

// The names the updater keeps for itself, in a Dest that is otherwise allowed. They are
// refused in every section, not only in "Core": a section's folder comes from the
// registry and may be the application folder, where the journal and the backup folder
// are, and the walk puts its suffixed names beside a destination of any section.
DestRefusal CheckOwnNames(std::string_view dest) {
  if (dest.front() == '\\') dest.remove_prefix(1);
  if (EqualsIgnoreAsciiCase(dest, kJournalName)) return DestRefusal::kJournal;
  std::string_view backup_folder = kBackupFolderName;
  backup_folder.remove_suffix(1);  // its trailing "\"
  if (EqualsIgnoreAsciiCase(dest.substr(0, dest.find('\\')), backup_folder)) return DestRefusal::kBackupFolder;
  // npos + 1 is 0: a Dest without a "\" is its own last name.
  const std::string_view last = dest.substr(dest.rfind('\\') + 1);
  if (std::any_of(std::begin(kWalkOnlySuffixes), std::end(kWalkOnlySuffixes),
                  [last](std::string_view suffix) { return EndsWithFolded(last, suffix); })) {
    return DestRefusal::kWalkSuffix;
  }
  return DestRefusal::kNone;
}

// A destination as the walk resolves it, for comparing two: the path's key, without the
// separators in front (the walk joins the Dest to its folder with one of its own).
std::string ResolvedKey(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  return WindowsPathKey(path);
}

}  // namespace

DestRefusal CheckDest(std::string_view dest) {
  DestRefusal refusal = CheckRelativePath(dest);
  if (refusal == DestRefusal::kNone) refusal = CheckOwnNames(dest);
  if (refusal != DestRefusal::kNone) return refusal;
  // Every name of the path: a folder's alias ("BACKUP~1") names that folder as well.
  for (std::size_t start = dest.front() == '\\' ? 1 : 0;;) {
    const std::size_t separator = dest.find('\\', start);
    if (IsShortNameAlias(dest.substr(start, separator - start))) return DestRefusal::kShortNameAlias;
    if (separator == std::string_view::npos) return DestRefusal::kNone;
    start = separator + 1;
  }
}

DestRefusal CheckRelativePath(std::string_view path) {
  if (path.empty()) return DestRefusal::kEmpty;
  if (path.size() > kMostDestLength) return DestRefusal::kCutByReader;
  if (path.starts_with("\\\\") || (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':')) {
    return DestRefusal::kDriveOrUnc;
  }
  // One leading backslash is allowed: the walk joins it as a doubled separator.
  if (path.front() == '\\') path.remove_prefix(1);
  for (;;) {
    const std::size_t separator = path.find('\\');
    const bool last = separator == std::string_view::npos;
    const DestRefusal refusal = CheckName(path.substr(0, separator), last);
    if (refusal != DestRefusal::kNone || last) return refusal;
    path.remove_prefix(separator + 1);
  }
}

const char* DescribeDestRefusal(DestRefusal refusal) {
  switch (refusal) {
    case DestRefusal::kNone:
      return "is allowed";
    case DestRefusal::kEmpty:
      return "is empty";
    case DestRefusal::kCutByReader:
      static_assert(kMostDestLength == 253, "the text below names the longest Dest");
      return "is longer than the 253 characters the updater can tell from a cut one";
    case DestRefusal::kDriveOrUnc:
      return "names a drive or a network path";
    case DestRefusal::kParentSegment:
      return "has a \"..\" name, which leaves the section's folder";
    case DestRefusal::kEmptyName:
      return "has an empty name (a doubled backslash, or one at the end)";
    case DestRefusal::kForbiddenCharacter:
      return "has a character that Windows does not allow in a name (a control character or < > : \" / | ? *)";
    case DestRefusal::kTrailingDotOrBlank:
      return "has a name ending in a dot or a blank, which Windows drops";
    case DestRefusal::kDeviceName:
      return "has a name that Windows keeps for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9)";
    case DestRefusal::kNameTooLong:
      return "has a name longer than 255 characters with the 4 characters the update appends (~new, ~old, ~cpy, Temp)";
    case DestRefusal::kShortNameAlias:
      return "has a name of the short alias form (such as README~1.TXT), which may be another file's second name";
    case DestRefusal::kJournal:
      return "names the updater's journal of an update in progress (QZUpdate.journal)";
    case DestRefusal::kBackupFolder:
      return "names the updater's backup folder (Backup) or something in it";
    case DestRefusal::kWalkSuffix:
      return "has a last name ending in ~old, ~new, ~cpy or ~pch, the updater's names beside a destination";
    case DestRefusal::kPatchOutputOfAnother:
      return "is another Dest with \"Temp\" appended, the name of that Dest's patch output";
  }
  return "is refused";
}

std::vector<PatchOutputClash> FindPatchOutputClashes(const std::vector<std::string>& destinations) {
  constexpr std::string_view kOutputSuffix = "temp";  // in the key's letter case
  static_assert(EqualsIgnoreAsciiCase(kOutputSuffix, kPatchOutputSuffix));
  std::vector<std::string> keys;
  std::map<std::string_view, std::size_t> first_of;  // a key's first destination
  keys.reserve(destinations.size());
  for (const std::string& destination : destinations) keys.push_back(ResolvedKey(destination));
  for (std::size_t i = 0; i < keys.size(); ++i) first_of.try_emplace(keys[i], i);
  std::vector<PatchOutputClash> clashes;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string_view key = keys[i];
    if (!key.ends_with(kOutputSuffix)) continue;
    const auto other = first_of.find(key.substr(0, key.size() - kOutputSuffix.size()));
    if (other != first_of.end()) clashes.push_back({i, other->second});
  }
  return clashes;
}

}  // namespace qz
