#include "apply/dest_rules.h"

#include <algorithm>
#include <array>

#include "common/product.h"
#include "package/manifest.h"

namespace qz {

namespace {

// The manifest reader keeps at most 254 characters of a Dest; a longer one is cut, and the
// walk would change a file of another name. A Dest that fills the reader's buffer cannot
// be told from a cut one, so the longest Dest is one character shorter.
constexpr std::size_t kMaxDestLength = kManifestValueBufferSize - 2;

// The longest name a Windows volume takes.
constexpr std::size_t kMaxNameLength = 255;

// While an entry is applied its destination's name gets one of these appended: the partial
// file, the original kept for a rollback, the copy of the main executable's original, the
// patch output. The name must stay a name with the longest of them.
constexpr std::size_t kLongestWalkSuffix =
    std::max({kPartialSuffix.size(), kOriginalSuffix.size(), kOriginalCopySuffix.size(),
              kPatchOutputSuffix.size()});

constexpr std::string_view kForbiddenCharacters = "<>:\"/|?*";

constexpr std::array<std::string_view, 22> kDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsAsciiLetter(char c) { return UpperAscii(c) >= 'A' && UpperAscii(c) <= 'Z'; }

bool IsForbidden(char c) {
  return static_cast<unsigned char>(c) < 0x20 || kForbiddenCharacters.find(c) != std::string_view::npos;
}

// Windows opens the device for a device name whatever extension follows it ("nul.txt"),
// and drops blanks before the extension too.
bool IsDeviceName(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  return std::any_of(kDeviceNames.begin(), kDeviceNames.end(), [stem](std::string_view device) {
    return std::equal(stem.begin(), stem.end(), device.begin(), device.end(),
                      [](char a, char b) { return UpperAscii(a) == b; });
  });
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

}  // namespace

DestRefusal CheckDest(std::string_view dest) {
  if (dest.empty()) return DestRefusal::kEmpty;
  if (dest.size() > kMaxDestLength) return DestRefusal::kCutByReader;
  if (dest.starts_with("\\\\") || (dest.size() >= 2 && IsAsciiLetter(dest[0]) && dest[1] == ':')) {
    return DestRefusal::kDriveOrUnc;
  }
  // One leading backslash is allowed: the walk joins it as a doubled separator.
  if (dest.front() == '\\') dest.remove_prefix(1);
  for (;;) {
    const std::size_t separator = dest.find('\\');
    const bool last = separator == std::string_view::npos;
    const DestRefusal refusal = CheckName(dest.substr(0, separator), last);
    if (refusal != DestRefusal::kNone || last) return refusal;
    dest.remove_prefix(separator + 1);
  }
}

const char* DescribeDestRefusal(DestRefusal refusal) {
  switch (refusal) {
    case DestRefusal::kNone:
      return "is allowed";
    case DestRefusal::kEmpty:
      return "is empty";
    case DestRefusal::kCutByReader:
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
  }
  return "is refused";
}

}  // namespace qz
