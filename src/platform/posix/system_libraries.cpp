// Implements platform/system_libraries.h for the posix backend: the emulation provides the
// system's services itself and loads none of the system's libraries, so there is nothing to
// restrict.
#include "platform/system_libraries.h"

namespace qz::platform {

void LoadLibrariesFromTheSystemFolderOnly() {}

}  // namespace qz::platform
