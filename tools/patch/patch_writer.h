// Writing delta patches: command by command (for tests, malformed patches included) and
// as a whole, from an old and a new file's content (for the package tool).
//
// A patch file is a command stream followed by a u32 trailer, the signed byte sum of the
// output the patch must produce. All integers are little-endian.
#pragma once

#include <cstdint>
#include <vector>

namespace qz::patch {

using Bytes = std::vector<std::uint8_t>;

// Builds a command stream one command at a time. Nothing is checked: a caller may write
// any bytes, so that broken patches can be made on purpose.
class PatchWriter {
 public:
  // 0x80 | count (count 0 to 127), then the replacement byte.
  PatchWriter& ShortCopy(std::uint8_t count, std::uint8_t replacement);
  // 0x01 and a u32 count, then the replacement byte.
  PatchWriter& CopyU32(std::uint32_t count, std::uint8_t replacement);
  // 0x02 and a u16 count, then the replacement byte.
  PatchWriter& CopyU16(std::uint16_t count, std::uint8_t replacement);
  // 0x04 and a u8 count, then the replacement byte.
  PatchWriter& CopyU8(std::uint8_t count, std::uint8_t replacement);
  // The counted copy that fits `count` best (short, u8, u16 or u32), then the replacement byte.
  PatchWriter& Copy(std::uint32_t count, std::uint8_t replacement);
  // 0x00 and a block record whose literal length is the size of `literal`, then the literal.
  PatchWriter& Block(std::uint32_t copy_offset, std::uint32_t copy_length, const Bytes& literal,
                     std::uint32_t next_old_position);
  // 0x00 and a block record as given, with no literal bytes after it.
  PatchWriter& BlockRecord(std::uint32_t copy_offset, std::uint32_t copy_length,
                           std::uint32_t literal_length, std::uint32_t next_old_position);
  // Any bytes, as they are.
  PatchWriter& Raw(const Bytes& bytes);

  const Bytes& stream() const { return stream_; }
  // The patch file: the stream and the trailer.
  Bytes Finish(std::uint32_t trailer) const;
  // The patch file whose trailer is the checksum of `expected_output`.
  Bytes FinishFor(const Bytes& expected_output) const;

 private:
  void PutU32(std::uint32_t value);
  Bytes stream_;
};

// A valid patch file that turns `old_image` into `new_image`: the new image lined up
// against the old one (alignment.h), written as the cheapest commands (command_choice.h).
Bytes MakeDeltaPatch(const Bytes& old_image, const Bytes& new_image);

}  // namespace qz::patch
