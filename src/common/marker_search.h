// Searching a fixed marker in the main executable, chunk by chunk through one buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "format/marker.h"
#include "platform/files.h"

namespace qz {

struct MarkerSearch {
  enum class Outcome { kFound, kNotFound, kNoBuffer, kReadFailed };
  Outcome outcome = Outcome::kNotFound;
  std::uint32_t chunk_length = 0;  // r: the bytes read into the chunk that holds the marker
  std::size_t offset = 0;          // p: the marker's offset in that chunk
  std::uint64_t position = 0;      // the marker's offset in the file
};

// Reads the file from its current position in chunks through one buffer (first tried at
// `preferred_chunk` bytes, then one byte less after each failed allocation, down to 1)
// and looks for the marker in each chunk. When a read returns more than 130 bytes the
// file position moves back 124 bytes, so that consecutive chunks overlap and a marker
// that straddles a chunk boundary is found in the next chunk. The search ends at the
// first chunk that holds the marker (the file position is then at that chunk's end), at
// the end of the file (not found), or when a read fails (kReadFailed: a file that could
// not be read is not one without the marker).
[[nodiscard]] MarkerSearch SearchMarkerInChunks(platform::FileHandle file, std::size_t preferred_chunk,
                                  std::string_view marker);

}  // namespace qz
