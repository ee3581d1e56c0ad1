// The signed byte sum, over one buffer and over pieces.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "format/signed_byte_sum.h"

namespace qz {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SignedByteSumTest, BytesFrom0x80CountNegativelyAndTheSumWraps) {
  EXPECT_EQ(SignedByteSumOf(Bytes{}), 0u);
  EXPECT_EQ(SignedByteSumOf(Bytes{0xFF}), 0xFFFFFFFFu);
  // Here 0x01 counts as +1 and 0xFF as -1, so the sum is 0.
  EXPECT_EQ(SignedByteSumOf(Bytes{0x01, 0xFF}), 0u);
  EXPECT_EQ(SignedByteSumOf(Bytes{0x80}), 0xFFFFFF80u);
  EXPECT_EQ(SignedByteSumOf(Bytes{0x7F, 0x7F}), 0xFEu);
  // Each 0x80 counts as -128, so 1000 of them give -128000, which the unsigned 32-bit result holds
  // as its two's-complement value.
  EXPECT_EQ(SignedByteSumOf(Bytes(1000, 0x80)), static_cast<std::uint32_t>(-128000));
}

TEST(SignedByteSumTest, PiecesAddUpToTheWhole) {
  Bytes whole(1000);
  // Multiplying by 37 and keeping the low byte gives values on both sides of 0x80, so both
  // positive and negative bytes are summed.
  for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<std::uint8_t>(i * 37);
  SignedByteSum sum;
  const std::span<const std::uint8_t> bytes(whole);
  // The pieces are 1, 0, 600 and 399 bytes long, 1000 in all; the empty piece must add nothing.
  sum.Add(bytes.subspan(0, 1));
  sum.Add(bytes.subspan(1, 0));
  sum.Add(bytes.subspan(1, 600));
  sum.Add(bytes.subspan(601));
  EXPECT_EQ(sum.value(), SignedByteSumOf(whole));
}

}  // namespace
}  // namespace qz
