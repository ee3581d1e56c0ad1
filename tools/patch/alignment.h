// Lining the new image up against the old one: runs of the new image that follow a run
// of the old image byte for byte except for scattered changes, and the new bytes between
// them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qz::patch {

// new[new_start, +length) is old[old_start, +length) with some bytes changed; the
// `extra_length` bytes after it in the new image have no counterpart in the old image.
struct Alignment {
  std::uint32_t new_start = 0;
  std::uint32_t old_start = 0;
  std::uint32_t length = 0;
  std::uint32_t extra_length = 0;
};

// The alignments that cover the new image from its first byte to its last, in order.
//
// Compiled code changes by small shifts everywhere: inserting a few bytes moves every
// later address, so long stretches of the new file match the old one with a byte or two
// in every few dozen changed. Exact matches alone would break them into many short
// pieces; instead, a stretch that an exact match starts is extended forwards and
// backwards for as long as more than half of its bytes still agree, and a new
// alignment is only taken where an exact match from elsewhere clearly beats the current one.
std::vector<Alignment> AlignImages(std::span<const std::uint8_t> old_image,
                                   std::span<const std::uint8_t> new_image);

}  // namespace qz::patch
