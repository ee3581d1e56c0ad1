// Expansion of a staged chunk through the LZ expansion library.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qz {

enum class ExpandResult {
  kDone,              // expanded
  kIncomplete,        // a read or a write failed, or the expansion gave other than the
                      // expected length; the source stays
  kSourceUnreadable,  // the source could not be opened
  kNoBuffer,          // no copy buffer could be had
  kCannotCreate,      // the destination could not be created
};

// Expands `source` into `destination` (made new, never through a link), streaming through
// one 32000-byte buffer; complete only when it gives exactly `expected_length` bytes (the
// expansion library stops quietly where the data ends, so a chunk cut short would pass
// for a whole one). The source stays (the walk deletes a used chunk once it has let go of
// it); after a failure the destination may hold a partial or empty file, which the caller
// deals with.
[[nodiscard]] ExpandResult ExpandFile(std::string_view source, std::string_view destination, std::uint64_t expected_length);

// How many bytes expanding a file that holds `bytes` gives: the length an SZDD header
// declares, or the count of bytes that are not compressed (the library passes them
// through as they stand).
[[nodiscard]] std::uint64_t ExpandedSize(std::span<const std::uint8_t> bytes);

// The whole expansion of `source` in memory, for what must be read before anything is
// written (a patch's output size). Nothing when it cannot be read whole.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> ExpandIntoMemory(std::string_view source);

}  // namespace qz
