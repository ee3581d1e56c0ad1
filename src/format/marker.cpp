#include "format/marker.h"

#include <algorithm>

namespace qz {

std::optional<std::size_t> FindMarker(const std::uint8_t* data, std::size_t n,
                                      std::string_view marker) {
  // Positions up to n - size - 1 means the marker must end before the n-th byte.
  if (n <= marker.size()) return std::nullopt;
  const std::uint8_t* end = data + n - 1;
  const std::uint8_t* hit = std::search(data, end, marker.begin(), marker.end(),
                                        [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
  if (hit == end) return std::nullopt;
  return static_cast<std::size_t>(hit - data);
}

}  // namespace qz
