// The LZ expansion library of the system (lz32), loaded from the system folder when first
// used (system_libraries.h). LZOpenFileA looks for the compressed name (last letter replaced
// by "_") when the file itself is missing.
#include "platform/lz.h"

#include <windows.h>
#include <lzexpand.h>

#include <string>

#include "platform/fault_injection.h"
#include "platform/win32/system_libraries.h"

namespace qz::platform {

namespace {

constexpr const wchar_t* kLibrary = L"lz32.dll";

// The library's three functions, found once; a function that cannot be had reads as a
// failure of its call.
struct LzFunctions {
  decltype(&LZOpenFileA) open = win32::SystemFunction<decltype(LZOpenFileA)>(kLibrary, "LZOpenFileA");
  decltype(&LZRead) read = win32::SystemFunction<decltype(LZRead)>(kLibrary, "LZRead");
  decltype(&LZClose) close = win32::SystemFunction<decltype(LZClose)>(kLibrary, "LZClose");
};

const LzFunctions& Lz() {
  static const LzFunctions functions;
  return functions;
}

}  // namespace

int LzOpenRead(std::string_view path) {
  if (Lz().open == nullptr) return LZERROR_BADINHANDLE;
  std::string name(path);
  OFSTRUCT details{};
  return Lz().open(name.data(), &details, OF_READ);
}

int LzRead(int handle, void* buffer, int count) {
  if (const std::optional<std::uint32_t> fault = InjectedFault(FaultOperation::kLzRead)) {
    ::SetLastError(*fault);
    return LZERROR_READ;
  }
  if (Lz().read == nullptr) return LZERROR_READ;
  return Lz().read(handle, static_cast<char*>(buffer), count);
}

void LzClose(int handle) {
  if (Lz().close != nullptr) Lz().close(handle);
}

}  // namespace qz::platform
