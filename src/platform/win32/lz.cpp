// The LZ expansion library of the system (lz32). LZOpenFileA looks for the compressed
// name (last letter replaced by "_") when the file itself is missing.
#include "platform/lz.h"

#include <windows.h>
#include <lzexpand.h>

#include <string>

namespace qz::platform {

int LzOpenRead(std::string_view path) {
  std::string name(path);
  OFSTRUCT details{};
  return LZOpenFileA(name.data(), &details, OF_READ);
}

int LzRead(int handle, void* buffer, int count) {
  return LZRead(handle, static_cast<char*>(buffer), count);
}

void LzClose(int handle) { LZClose(handle); }

}  // namespace qz::platform
