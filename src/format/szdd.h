// The SZDD file: a 14-byte header, then the data, LZSS items in groups of eight behind a
// control byte (bit 1: a literal byte; bit 0: a two-byte match of (b1 & 0x0F) + 3 bytes
// from window position b0 | (b1 & 0xF0) << 4, the least significant bit first). The
// 4096-byte window starts filled with blanks and is first written at position 4096 - 16.
// The system's LZ library decodes only mode "A"; a file that does not begin with the whole
// header of that mode is read as it stands.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "format/little_endian.h"

namespace qz {

inline constexpr std::array<std::uint8_t, 8> kSzddMagic = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
// Magic, mode, the name's missing character and the uncompressed length.
inline constexpr std::size_t kSzddHeaderSize = 14;
inline constexpr std::size_t kSzddModeOffset = 8;
inline constexpr std::size_t kSzddMissingCharOffset = 9;
inline constexpr std::size_t kSzddLengthOffset = 10;
inline constexpr std::uint8_t kSzddModeA = 'A';

inline constexpr std::size_t kSzddWindowSize = 4096;
// The first byte decoded goes to this window position.
inline constexpr std::size_t kSzddFirstWritePosition = kSzddWindowSize - 16;
inline constexpr std::uint8_t kSzddWindowFill = ' ';
inline constexpr std::size_t kSzddMinMatch = 3;
inline constexpr std::size_t kSzddMaxMatch = 15 + kSzddMinMatch;
inline constexpr std::size_t kSzddItemsPerGroup = 8;

// Whether the file's first bytes are the SZDD magic. Bytes meant to be read as they stand
// must not start so: with a whole header behind it the system's library takes the file
// for a compressed one (and refuses one of another mode instead of passing it through).
[[nodiscard]] constexpr bool BeginsWithSzddMagic(std::span<const std::uint8_t> start) {
  return start.size() >= kSzddMagic.size() && std::equal(kSzddMagic.begin(), kSzddMagic.end(), start.begin());
}

// Whether the file's first bytes are a whole SZDD header of mode "A", the one form the
// library decodes.
[[nodiscard]] constexpr bool IsSzddHeader(std::span<const std::uint8_t> start) {
  return start.size() >= kSzddHeaderSize && BeginsWithSzddMagic(start) && start[kSzddModeOffset] == kSzddModeA;
}

// The uncompressed length a whole header (of any mode) declares.
[[nodiscard]] constexpr std::uint32_t SzddDeclaredLength(std::span<const std::uint8_t> header) {
  return ReadLittleEndian32(header.subspan(kSzddLengthOffset));
}

// The header of mode "A" for `length` uncompressed bytes.
[[nodiscard]] constexpr std::array<std::uint8_t, kSzddHeaderSize> SzddHeader(char missing_char, std::uint32_t length) {
  std::array<std::uint8_t, kSzddHeaderSize> header{};
  std::copy(kSzddMagic.begin(), kSzddMagic.end(), header.begin());
  header[kSzddModeOffset] = kSzddModeA;
  header[kSzddMissingCharOffset] = static_cast<std::uint8_t>(missing_char);
  WriteLittleEndian32(std::span(header).subspan(kSzddLengthOffset), length);
  return header;
}

}  // namespace qz
