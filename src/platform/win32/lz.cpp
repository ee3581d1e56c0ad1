// The LZ expansion library of the system (lz32). LZOpenFileA looks for the compressed
// name (last letter replaced by "_") when the file itself is missing.
#include "platform/lz.h"

#include <windows.h>
#include <lzexpand.h>

#include <string>

#include "platform/fault_injection.h"

namespace qz::platform {

int LzOpenRead(std::string_view path) {
  std::string name(path);
  OFSTRUCT details{};
  return LZOpenFileA(name.data(), &details, OF_READ);
}

int LzRead(int handle, void* buffer, int count) {
  if (const std::optional<std::uint32_t> fault = InjectedFault(FaultOperation::kLzRead)) {
    ::SetLastError(*fault);
    return LZERROR_READ;
  }
  return LZRead(handle, static_cast<char*>(buffer), count);
}

void LzClose(int handle) { LZClose(handle); }

}  // namespace qz::platform
