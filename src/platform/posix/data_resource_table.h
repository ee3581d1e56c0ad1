// Implements the posix backend's "DATA" resources: the bytes that the package object of
// the executable embeds (cmake/QZPackage.cmake), listed in a table generated with it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz::platform::posix {

struct DataResourceEntry {
  unsigned id;
  const std::uint8_t* begin;  // the embedded bytes, begin to end
  const std::uint8_t* end;
};

extern const DataResourceEntry kDataResources[];
extern const std::size_t kDataResourceCount;

}  // namespace qz::platform::posix
