// Implements the posix backend's reading of the user's temporary folder from the text of
// Wine's user.reg: the "TEMP" value of [Environment], where Wine keeps the user's
// environment, with the variables Wine's own environment gives it expanded. Pure: text
// in, folder out.
#pragma once

#include <string>
#include <string_view>

namespace qz::platform::posix {

// The temporary folder that the user.reg text gives, as a Windows path ("C:\users\me\Temp");
// empty when it has none, or when the value names a variable other than USERPROFILE,
// SYSTEMDRIVE, SYSTEMROOT and WINDIR. `profile_folder` is what %USERPROFILE% stands for.
std::string TempFolderFromUserRegistry(std::string_view user_reg_text, std::string_view profile_folder);

}  // namespace qz::platform::posix
