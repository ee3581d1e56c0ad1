// Expansion of a staged chunk through the LZ expansion library.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qz {

enum class ExpandResult {
  kDone,              // expanded
  kIncomplete,        // a read or a write failed, or the data ended short of its declared
                      // length; the source stays
  kSourceUnreadable,  // the source could not be opened
  kNoBuffer,          // no copy buffer could be had
  kCannotCreate,      // the destination could not be created
};

// Expands `source` into `destination` (made new, never through a link), streaming through
// one 32000-byte buffer. The source stays (the walk deletes a used chunk once it has let
// go of it); after a failure the destination may hold a partial or empty file, which the
// caller deals with.
ExpandResult ExpandFile(std::string_view source, std::string_view destination);

// How many bytes expanding `source` gives: the length an SZDD file declares, or the size
// of a file that is not compressed. Nothing when it cannot be read.
std::optional<std::uint64_t> ExpandedSize(std::string_view source);

// The whole expansion of `source` in memory, for what must be read before anything is
// written (a patch's output size). Nothing when it cannot be read whole.
std::optional<std::vector<std::uint8_t>> ExpandIntoMemory(std::string_view source);

}  // namespace qz
