// The LZ expansion library: reads a file compressed in the SZDD format and yields its
// uncompressed bytes. A file without the SZDD magic is read as it stands.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz::platform {

// Opens a file for reading through the expansion library. A handle greater than 0, or a
// value of 0 or less when it could not be opened.
[[nodiscard]] int LzOpenRead(std::string_view path);

// Reads up to `count` uncompressed bytes. The count read; 0 at the end; less than 0 on a
// read error or corrupt data.
[[nodiscard]] int LzRead(int handle, void* buffer, int count);

// Releases the handle.
void LzClose(int handle);

}  // namespace qz::platform
