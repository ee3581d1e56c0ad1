#include "common/product.h"

#include "common/text.h"
#include "format/ascii.h"

namespace qz {

std::string MainExecutablePath(std::string_view application_folder) {
  // Paths composed for the main executable have room for 2047 characters.
  return CutToBuffer(std::string(application_folder) + "\\" + std::string(kMainExecutableName), 2048);
}

bool IsMainExecutableEntry(std::string_view section, std::string_view dest) {
  // A Dest's one leading backslash names the same file ("\\Orvane7.exe").
  if (dest.starts_with('\\')) dest.remove_prefix(1);
  return section == "Core" && EqualsIgnoreAsciiCase(dest, kMainExecutableName);
}

}  // namespace qz
