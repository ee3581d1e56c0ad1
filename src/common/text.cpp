/*
 * Trims texts to fixed buffer limits and strips a folder's trailing backslash.
 */
#include "common/text.h"

#include <algorithm>

namespace qz {

std::string CutToBuffer(std::string_view text, std::size_t buffer_size) {
  // A zero-size buffer keeps nothing, and this keeps buffer_size - 1 from wrapping around.
  if (buffer_size == 0) return {};
  return std::string(text.substr(0, std::min(text.size(), buffer_size - 1)));
}

std::string_view WithoutTrailingSeparator(std::string_view folder) {
  if (!folder.empty() && folder.back() == '\\') folder.remove_suffix(1);
  return folder;
}

}  // namespace qz
