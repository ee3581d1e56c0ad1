// Implements the text part of platform/resources.h: texts come from the table that the
// build generates from resources/strings.txt (the DATA part is data_resources.cpp).
#include "platform/resources.h"

#include "platform/posix/string_table.h"

namespace qz::platform {

std::string LoadText(unsigned id, std::size_t buffer_size) {
  for (std::size_t i = 0; i < posix::kStringTableSize; ++i) {
    if (posix::kStringTable[i].id != id) continue;
    // LoadString keeps what fits in the buffer with its terminator.
    const std::string text = posix::kStringTable[i].text;
    return buffer_size == 0 ? std::string() : text.substr(0, buffer_size - 1);
  }
  return {};
}

}  // namespace qz::platform
