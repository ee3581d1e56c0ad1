// Numbers as the package's files store them: least significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qz {

// The 16-bit and 32-bit numbers at the start of `bytes`, which must hold them.
[[nodiscard]] constexpr std::uint16_t ReadLittleEndian16(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

[[nodiscard]] constexpr std::uint32_t ReadLittleEndian32(std::span<const std::uint8_t> bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

// Writes `value` into the first four bytes of `bytes`.
constexpr void WriteLittleEndian32(std::span<std::uint8_t> bytes, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace qz
