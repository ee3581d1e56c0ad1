// Implements the Windows specific portion of platform/system_libraries.h, and the backend's
// run-time loading of the system libraries that are not known DLLs (system_libraries.h).
#include "platform/system_libraries.h"

#include <windows.h>

#include "platform/win32/system_libraries.h"

namespace qz::platform {

void LoadLibrariesFromTheSystemFolderOnly() {
  // Known DLLs always come from the system; everything else follows the default search
  // order, whose first place is the executable's own folder. Set before the first load.
  (void)SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);  // fails only for a flag it lacks
}

namespace win32 {

FARPROC SystemLibraryFunction(const wchar_t* library, const char* function) {
  // Named without a path and searched in the system folder alone, whatever the process's
  // default directories. The library stays loaded: the functions are used until the end.
  const HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return GetProcAddress(module, function);
}

}  // namespace win32

}  // namespace qz::platform
