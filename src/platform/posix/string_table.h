// Implements the posix backend's string table: the texts of resources/strings.txt,
// embedded by the build as a generated table.
#pragma once

#include <cstddef>

namespace qz::platform::posix {

struct StringTableEntry {
  unsigned id;
  const char* text;
};

extern const StringTableEntry kStringTable[];
extern const std::size_t kStringTableSize;

}  // namespace qz::platform::posix
