// Implements the Windows specific portion of the resource services.
#include "platform/resources.h"

#include <windows.h>

#include <vector>

namespace qz::platform {

std::string LoadText(unsigned id, std::size_t buffer_size) {
  if (buffer_size == 0) return {};
  std::vector<char> buffer(buffer_size, '\0');
  const int length =
      LoadStringA(GetModuleHandleA(nullptr), id, buffer.data(), static_cast<int>(buffer_size));
  return length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : std::string();
}

}  // namespace qz::platform
