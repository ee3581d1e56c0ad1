// Finding a fixed marker in bytes held in memory: the build marker, the installation-data
// marker. The updater's chunked search of a file (common/marker_search.h) looks at each
// chunk with it, so the package tool finds a marker where the updater does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qz {

// The first position of `marker` among the first n bytes at which it is looked for:
// positions 0 to n - size - 1. The last position where the marker would just fit is not
// examined, so a marker whose last byte is the n-th byte is not found.
[[nodiscard]] std::optional<std::size_t> FindMarker(const std::uint8_t* data, std::size_t n,
                                      std::string_view marker);

}  // namespace qz
