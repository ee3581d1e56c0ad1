// The signed byte sum: the checksum of a delta patch's output and the base-build sum of
// the main executable.
//
// A 32-bit accumulator starts at 0 and every byte is added as a signed 8-bit value
// (0x80..0xFF count as their value minus 256); the total wraps modulo 2^32 and is compared
// as an unsigned 32-bit pattern. So the single byte 0xFF sums to 0xFFFFFFFF, and 01 FF to 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qz {

// Accumulates the sum over data that arrives in pieces (a file read chunk by chunk).
class SignedByteSum {
 public:
  void Add(std::span<const std::uint8_t> bytes);
  [[nodiscard]] std::uint32_t value() const { return sum_; }

 private:
  std::uint32_t sum_ = 0;
};

// The sum of one buffer.
[[nodiscard]] std::uint32_t SignedByteSumOf(std::span<const std::uint8_t> bytes);

}  // namespace qz
