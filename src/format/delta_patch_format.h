// The delta patch file: a command stream, then a u32 trailer, the signed byte sum
// (format/signed_byte_sum.h) of the output the patch must produce. Every number is
// little-endian. The commands, each an opcode and its operands:
//   0x00             a block: a 16-byte record (copy offset, copy length, literal length,
//                    next old position), then the literal's bytes. It copies the old bytes
//                    at the offset, then the literal, and moves the old position freely.
//   0x80 | count     a short counted copy (count 0 to 127 in the opcode), then the
//                    replacement byte
//   0x04, 0x02, 0x01 a counted copy whose count follows in 1, 2 or 4 bytes, then the
//                    replacement byte
// A counted copy copies `count` old bytes from the old position on, then writes the
// replacement byte in place of the old byte after them, which is skipped. No other opcode
// has a meaning.
#pragma once

#include <cstdint>
#include <optional>

namespace qz {

inline constexpr std::uint32_t kPatchTrailerSize = 4;
inline constexpr std::uint32_t kPatchBlockRecordSize = 16;

inline constexpr std::uint8_t kPatchBlockOpcode = 0x00;
inline constexpr std::uint8_t kPatchCopyCount32Opcode = 0x01;
inline constexpr std::uint8_t kPatchCopyCount16Opcode = 0x02;
inline constexpr std::uint8_t kPatchCopyCount8Opcode = 0x04;
inline constexpr std::uint8_t kPatchShortCopyFlag = 0x80;
inline constexpr std::uint8_t kPatchShortCopyMostCount = 0x7F;

// How many bytes the count of a counted copy's opcode takes: none for the short copy,
// whose count is in the opcode. Nothing for the block's opcode and for opcodes without a
// meaning (3 and 5 to 127).
[[nodiscard]] constexpr std::optional<unsigned> PatchCopyCountWidth(std::uint8_t opcode) {
  if (opcode & kPatchShortCopyFlag) return 0;
  switch (opcode) {
    case kPatchCopyCount32Opcode: return 4;
    case kPatchCopyCount16Opcode: return 2;
    case kPatchCopyCount8Opcode: return 1;
    default: return std::nullopt;
  }
}

}  // namespace qz
