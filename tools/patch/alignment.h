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
// in every few dozen changed, and tables of addresses follow an old table at an offset that
// no long exact match shows (every record differs in a few bytes). The alignments are the
// cheapest way through the new image over the offsets that exact matches of a few bytes
// point to, priced as the commands will cost: a changed byte inside an alignment a counted
// copy, a new byte a literal, the start of an alignment a block record.
std::vector<Alignment> AlignImages(std::span<const std::uint8_t> old_image,
                                   std::span<const std::uint8_t> new_image);

}  // namespace qz::patch
