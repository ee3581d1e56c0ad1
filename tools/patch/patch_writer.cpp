/*
 * Builds a patch's command stream byte by byte and appends each opcode with its little-endian
 * fields to stream_. Copy picks the smallest counted-copy form, and Block is BlockRecord followed
 * by Raw. MakeDeltaPatch drives the whole pipeline: AlignImages, then WriteCommands into a writer,
 * then FinishFor with the new image.
 */
#include "patch_writer.h"

#include <limits>
#include <stdexcept>

#include "alignment.h"
#include "command_choice.h"
#include "format/delta_patch_format.h"
#include "format/signed_byte_sum.h"

namespace qz::patch {

PatchWriter& PatchWriter::ShortCopy(std::uint8_t count, std::uint8_t replacement) {
  // The count is masked to the short form's range, so a larger count given here is cut rather than
  // rejected.
  stream_.push_back(static_cast<std::uint8_t>(kPatchShortCopyFlag | (count & kPatchShortCopyMostCount)));
  stream_.push_back(replacement);
  return *this;
}

PatchWriter& PatchWriter::CopyU32(std::uint32_t count, std::uint8_t replacement) {
  stream_.push_back(kPatchCopyCount32Opcode);
  PutU32(count);
  stream_.push_back(replacement);
  return *this;
}

PatchWriter& PatchWriter::CopyU16(std::uint16_t count, std::uint8_t replacement) {
  stream_.push_back(kPatchCopyCount16Opcode);
  stream_.push_back(static_cast<std::uint8_t>(count));
  stream_.push_back(static_cast<std::uint8_t>(count >> 8));
  stream_.push_back(replacement);
  return *this;
}

PatchWriter& PatchWriter::CopyU8(std::uint8_t count, std::uint8_t replacement) {
  stream_.push_back(kPatchCopyCount8Opcode);
  stream_.push_back(count);
  stream_.push_back(replacement);
  return *this;
}

PatchWriter& PatchWriter::Copy(std::uint32_t count, std::uint8_t replacement) {
  // Counts map to sizes as CountedCopyBytes prices them: 100 gives the 2-byte short form, 200 the
  // 3-byte u8 form, 1000 the 4-byte u16 form and 70000 the 6-byte u32 form.
  if (count <= kPatchShortCopyMostCount) return ShortCopy(static_cast<std::uint8_t>(count), replacement);
  if (count <= 0xFF) return CopyU8(static_cast<std::uint8_t>(count), replacement);
  if (count <= 0xFFFF) return CopyU16(static_cast<std::uint16_t>(count), replacement);
  return CopyU32(count, replacement);
}

PatchWriter& PatchWriter::Block(std::uint32_t copy_offset, std::uint32_t copy_length,
                                const Bytes& literal, std::uint32_t next_old_position) {
  // The record's literal length is taken from the literal itself, so the two cannot disagree.
  BlockRecord(copy_offset, copy_length, static_cast<std::uint32_t>(literal.size()),
              next_old_position);
  return Raw(literal);
}

PatchWriter& PatchWriter::BlockRecord(std::uint32_t copy_offset, std::uint32_t copy_length,
                                      std::uint32_t literal_length,
                                      std::uint32_t next_old_position) {
  stream_.push_back(kPatchBlockOpcode);
  PutU32(copy_offset);
  PutU32(copy_length);
  PutU32(literal_length);
  PutU32(next_old_position);
  return *this;
}

PatchWriter& PatchWriter::Raw(const Bytes& bytes) {
  stream_.insert(stream_.end(), bytes.begin(), bytes.end());
  return *this;
}

Bytes PatchWriter::Finish(std::uint32_t trailer) const {
  // Works on a copy, so the writer's stream stays as it was and can be finished again with another
  // trailer.
  PatchWriter patch = *this;
  patch.PutU32(trailer);
  return patch.stream_;
}

Bytes PatchWriter::FinishFor(const Bytes& expected_output) const {
  return Finish(SignedByteSumOf(expected_output));
}

void PatchWriter::PutU32(std::uint32_t value) {
  // Writes the value low byte first, so 0x12345678 becomes 78 56 34 12.
  for (int shift = 0; shift < 32; shift += 8) {
    stream_.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

Bytes MakeDeltaPatch(const Bytes& old_image, const Bytes& new_image) {
  // Offsets, counts and positions in the format are u32, so larger images cannot be addressed.
  if (old_image.size() > std::numeric_limits<std::uint32_t>::max() ||
      new_image.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("delta patches hold files below 4 GiB");
  }
  PatchWriter writer;
  WriteCommands(old_image, new_image, AlignImages(old_image, new_image), writer);
  // The trailer is the signed byte sum of the new image, the output the patch must produce.
  return writer.FinishFor(new_image);
}

}  // namespace qz::patch
