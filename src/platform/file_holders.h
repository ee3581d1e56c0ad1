// Which programs hold a file open: for the line that tells why a file could not be changed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qz::platform {

// The programs that have the file open right now, each as the system names it, with its
// process id ("Antivirus Service (process 1234)"). Empty when none does, or when the
// platform cannot tell: Windows asks its Restart Manager (loaded from the system folder
// only); the posix backend has no such service and always answers empty.
[[nodiscard]] std::vector<std::string> ProgramsHoldingFile(std::string_view path);

}  // namespace qz::platform
