// Applying a delta patch: the old file and a patch file's command stream make the output
// file, which is then verified against the checksum at the end of the patch file.
//
// Patch file layout (integers little-endian, unsigned): the command stream, then a u32
// trailer holding the signed byte sum of the expected output. Commands:
//   0x00 block:         copy offset, copy length, literal length, next old position (four
//                       u32), then the literal bytes. Writes the old run at the copy offset
//                       (independent of the old position), then the literals, then sets
//                       the old position.
//   0x80..0xFF:         copies (opcode & 0x7F) old bytes from the old position,
//   0x01 u32 / 0x02 u16 / 0x04 u8 count:  copies `count` old bytes from the old position;
//                       each counted copy is followed by one replacement byte that takes
//                       the place of the next old byte (the old position skips it).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "apply/file_slot.h"

namespace qz {

// Writes the output slot's file from the old slot's file and the patch slot's commands,
// then verifies it. True when the output is complete and its checksum matches the
// trailer; false on every failure, after a message box (string 115, or 114 for a checksum mismatch,
// which is also logged in "RegLog.txt" of the temporary folder). The old file and the
// patch file are never changed. Slots are opened and closed here; their tags are unused.
[[nodiscard]] bool ApplyDeltaPatch(FileSlot& patch, FileSlot& old, FileSlot& output);

// How many bytes the patch file's commands write, found without the old file. Nothing
// for a patch whose commands are malformed (its application would fail anyway).
[[nodiscard]] std::optional<std::uint64_t> PatchOutputSize(std::span<const std::uint8_t> patch_file);

}  // namespace qz
