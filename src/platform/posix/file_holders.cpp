// Implements platform/file_holders.h for the posix backend: the emulation keeps no record
// of which process holds a file, so it names none.
#include "platform/file_holders.h"

namespace qz::platform {

std::vector<std::string> ProgramsHoldingFile(std::string_view) { return {}; }

}  // namespace qz::platform
