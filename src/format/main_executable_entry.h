// The application's main executable as a package names it: the one file the walk blanks
// before it patches it and the updater stamps with the build, and the file by which the
// package tool tells which builds two installation trees hold.
#pragma once

#include <string_view>

#include "format/ascii.h"

namespace qz {

// The application's main executable, in the application folder.
inline constexpr std::string_view kMainExecutableName = "Orvane7.exe";

// Whether a manifest entry names the main executable: the application folder's section
// ("Core") and its name in any letter case. The walk blanks that file's installation-data
// block before it patches it, and the package tool makes its patches the same way.
[[nodiscard]] inline bool IsMainExecutableEntry(std::string_view section, std::string_view dest) {
  // A Dest's one leading backslash names the same file ("\\Orvane7.exe").
  if (dest.starts_with('\\')) dest.remove_prefix(1);
  return section == "Core" && EqualsIgnoreAsciiCase(dest, kMainExecutableName);
}

}  // namespace qz
