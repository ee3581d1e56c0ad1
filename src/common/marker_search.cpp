/*
 * Scans a file for a marker through one buffer, stepping back after each long read so the chunks
 * overlap, and reports the marker's offset both in its chunk and in the file.
 */
#include "common/marker_search.h"

#include <algorithm>
#include <memory>
#include <new>

namespace qz {

namespace pf = qz::platform;

namespace {
// A read over 130 bytes, less the 124-byte step back, still leaves at least 7 new bytes, so the
// loop always moves forward.
constexpr std::uint32_t kOverlapThreshold = 130;
constexpr std::int32_t kOverlap = 124;
}  // namespace

MarkerSearch SearchMarkerInChunks(pf::FileHandle file, std::size_t preferred_chunk,
                                  std::string_view marker) {
  MarkerSearch search;
  std::unique_ptr<std::uint8_t[]> buffer;
  std::size_t chunk_size = preferred_chunk;
  for (; chunk_size > 0; --chunk_size) {
    buffer.reset(new (std::nothrow) std::uint8_t[chunk_size]);
    if (buffer) break;
  }
  if (!buffer) {
    search.outcome = MarkerSearch::Outcome::kNoBuffer;
    return search;
  }

  std::uint64_t chunk_start = 0;
  std::uint64_t position = 0;  // our own count of the file position, from where we began
  for (;;) {
    const auto read = pf::ReadFile(file, buffer.get(), static_cast<std::uint32_t>(chunk_size));
    if (!read) {
      search.outcome = MarkerSearch::Outcome::kReadFailed;
      return search;
    }
    if (*read == 0) break;
    chunk_start = position;
    position += *read;
    if (auto offset = FindMarker(buffer.get(), *read, marker)) {
      search.outcome = MarkerSearch::Outcome::kFound;
      search.chunk_length = *read;
      search.offset = *offset;
      // A marker at offset 10 of a chunk read from file position 500 gives position 510.
      search.position = chunk_start + *offset;
      return search;
    }
    if (*read > kOverlapThreshold) {
      // A step back that fails would search the wrong bytes and place a marker wrongly.
      if (!pf::SeekFromCurrent(file, -kOverlap)) {
        search.outcome = MarkerSearch::Outcome::kReadFailed;
        return search;
      }
      // The count follows the seek: with 4096-byte chunks, the chunks start at 0, 3972 and 7944.
      position -= kOverlap;
    }
  }
  search.outcome = MarkerSearch::Outcome::kNotFound;
  return search;
}

}  // namespace qz
