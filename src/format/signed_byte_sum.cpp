#include "format/signed_byte_sum.h"

namespace qz {

void SignedByteSum::Add(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) {
    // The byte as a signed 8-bit value, widened with its sign; unsigned addition wraps.
    const auto signed_value = static_cast<std::int32_t>(static_cast<std::int8_t>(byte));
    sum_ += static_cast<std::uint32_t>(signed_value);
  }
}

std::uint32_t SignedByteSumOf(std::span<const std::uint8_t> bytes) {
  SignedByteSum sum;
  sum.Add(bytes);
  return sum.value();
}

}  // namespace qz
