// The win32 backend's functions of system libraries that are not known DLLs (lz32.dll,
// comctl32.dll), loaded at run time from the system folder only. Imported by the executable,
// such a library would be looked for in the executable's own folder first, before the system
// calls the program's code; loaded here, it never is (platform/system_libraries.h).
#pragma once

#include <windows.h>

namespace qz::platform::win32 {

// The address of `function` of the system library `library` ("lz32.dll"), loaded with
// LOAD_LIBRARY_SEARCH_SYSTEM32 on first use and kept loaded until the process ends; null,
// with the system's last error, when the library or the function cannot be had.
FARPROC SystemLibraryFunction(const wchar_t* library, const char* function);

// The same, as a pointer to the function's own type: SystemFunction<decltype(LZRead)>(...).
template <typename Function>
Function* SystemFunction(const wchar_t* library, const char* function) {
  // A FARPROC stands for any function; the caller names the function's real type.
  return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(SystemLibraryFunction(library, function)));
}

}  // namespace qz::platform::win32
