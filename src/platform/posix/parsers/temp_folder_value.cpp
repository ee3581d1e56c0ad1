// The temporary folder in Wine's user.reg (temp_folder_value.h).
#include "platform/posix/parsers/temp_folder_value.h"

#include <optional>

#include "platform/posix/parsers/ansi_code_page.h"
#include "format/ascii.h"
#include "platform/posix/parsers/registry_text.h"

namespace qz::platform::posix {

namespace {

// Expands the variables Wine's own environment gives a value ("%USERPROFILE%\Temp"); empty
// when the value names any other variable.
std::string ExpandProfileVariables(std::string_view value, std::string_view profile_folder) {
  std::string expanded;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      expanded += value[i];
      continue;
    }
    const std::size_t end = value.find('%', i + 1);
    if (end == std::string_view::npos) return {};
    std::string name(value.substr(i + 1, end - i - 1));
    for (char& c : name) c = UpperAscii(c);
    if (name == "USERPROFILE") {
      expanded += profile_folder;
    } else if (name == "SYSTEMDRIVE") {
      expanded += "C:";
    } else if (name == "SYSTEMROOT" || name == "WINDIR") {
      expanded += "C:\\windows";
    } else {
      return {};
    }
    i = end;
  }
  return expanded;
}

}  // namespace

std::string TempFolderFromUserRegistry(std::string_view user_reg_text, std::string_view profile_folder) {
  // Wine writes it as  [Environment] 1702540000  then  "TEMP"=str(2):"%USERPROFILE%\\Temp"
  // (or a plain string): a string value, read as the ANSI functions read it.
  const std::optional<StoredRegistryValue> stored = FindRegistryValue(user_reg_text, "Environment", "TEMP");
  if (!stored || (stored->type != kRegistryString && stored->type != kRegistryExpandString)) return {};
  std::string value = Utf16LeToAnsi(stored->data);
  value = value.substr(0, value.find('\0'));
  return ExpandProfileVariables(value, profile_folder);
}

}  // namespace qz::platform::posix
