// The LZSS window that SZDD data is decoded through, as the encoder sees it.
//
// The decoder's window holds 4096 bytes, all blanks at the start, and writes the first
// uncompressed byte at window position 4096 - 16. The encoder works on one flat sequence
// that mirrors this: 4096 blanks followed by the data, where the byte at sequence index i
// lands at window position (i - 16) mod 4096. A match found at sequence index `source` is
// stored as that window position; as the decoder copies one byte at a time, a match may
// reach into the blank area and may overlap the bytes it is producing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "format/szdd.h"

namespace qz::szdd {

inline constexpr std::size_t kWindowSize = kSzddWindowSize;
inline constexpr std::size_t kWindowMask = kWindowSize - 1;
// The window position of the first byte written, counted in the flat sequence.
inline constexpr std::size_t kFirstWritePosition = kSzddFirstWritePosition;
inline constexpr std::size_t kMinMatch = kSzddMinMatch;
inline constexpr std::size_t kMaxMatch = kSzddMaxMatch;  // four bits of length, plus three
// A whole window: a match may start at the slot the decoder writes next, which still holds
// the byte written a window earlier, as every decoder of the format reads a byte of a
// match before it writes it (byte by byte, so a match may also overlap its own output).
inline constexpr std::size_t kMaxDistance = kWindowSize;

// Item costs in bits: a control bit each, then one byte for a literal, two for a match.
// Every match costs the same whatever its length and distance, which is what lets the
// optimal parse look at the longest match of each position only.
inline constexpr std::uint32_t kLiteralBits = 9;
inline constexpr std::uint32_t kMatchBits = 17;

// The data behind the window's initial blanks.
std::vector<std::uint8_t> FlatSequence(std::span<const std::uint8_t> data);

// The window position a match starting at sequence index `source` is stored as.
inline std::size_t WindowPosition(std::size_t source) {
  return (source + kFirstWritePosition) & kWindowMask;
}

// One item of the compressed data: a literal (length 1) or a match of `length` bytes that
// starts at sequence index `source`.
struct Item {
  std::uint32_t source = 0;
  std::uint8_t length = 1;
  bool is_literal() const { return length == 1; }
};

}  // namespace qz::szdd
