#include "apply/delta_patch.h"

#include <array>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "common/update_log.h"
#include "format/signed_byte_sum.h"
#include "common/product.h"
#include "common/texts.h"
#include "format/delta_patch_format.h"
#include "format/little_endian.h"
#include "platform/files.h"
#include "platform/message_box.h"

namespace qz {

namespace pf = qz::platform;

namespace {

// A file's bytes, held in a buffer one byte larger than they are, so that even an empty
// file or stream has somewhere to be read into.
class ByteImage {
 public:
  // False when the memory cannot be had; the read that follows then counts as failed.
  bool Allocate(std::uint32_t size) {
    const std::uint64_t with_spare = std::uint64_t{size} + 1;
    if (with_spare > std::numeric_limits<std::size_t>::max()) return false;
    try {
      storage_.resize(static_cast<std::size_t>(with_spare));
    } catch (const std::bad_alloc&) {
      return false;
    } catch (const std::length_error&) {
      return false;
    }
    size_ = size;
    return true;
  }
  std::uint8_t* data() { return storage_.data(); }
  std::span<const std::uint8_t> bytes() const { return {storage_.data(), size_}; }

 private:
  std::vector<std::uint8_t> storage_;
  std::uint32_t size_ = 0;
};

// Stage 1: the whole old file in memory. The old slot is closed again in every case.
bool LoadOldImage(FileSlot& old, ByteImage& image) {
  if (!old.Open(SlotMode::kRead)) return false;
  const std::uint32_t size = old.Size();
  const bool loaded = image.Allocate(size) && old.ReadExact(image.data(), size);
  old.Close();
  return loaded;
}

// Stage 1: the patch file without its trailer. An empty patch file fails; a shorter one
// than the trailer has no stream at all. The patch slot is closed again in every case.
bool LoadCommandStream(FileSlot& patch, ByteImage& stream) {
  if (!patch.Open(SlotMode::kRead)) return false;
  const std::uint32_t size = patch.Size();
  const bool loaded = size >= kPatchTrailerSize && stream.Allocate(size - kPatchTrailerSize) &&
                      patch.ReadExact(stream.data(), size - kPatchTrailerSize);
  patch.Close();
  return loaded;
}

struct BlockCommand {
  std::uint32_t copy_offset = 0;
  std::uint32_t copy_length = 0;
  std::span<const std::uint8_t> literal;
  std::uint32_t next_old_position = 0;
};

struct CountedCopy {
  std::uint32_t count = 0;
  std::uint8_t replacement = 0;
};

using Command = std::variant<BlockCommand, CountedCopy>;

// Decodes the command stream one command at a time, never reading past its end.
class CommandReader {
 public:
  explicit CommandReader(std::span<const std::uint8_t> stream) : stream_(stream) {}

  bool AtEnd() const { return cursor_ == stream_.size(); }

  // The next command, or nothing when its opcode is not one of the format's or when it
  // (operands, literal bytes, replacement byte) runs past the end of the stream.
  std::optional<Command> Next() {
    const std::uint8_t opcode = TakeByte();
    if (opcode == kPatchBlockOpcode) return NextBlock();
    const std::optional<unsigned> count_width = PatchCopyCountWidth(opcode);
    if (!count_width || !Holds(*count_width + 1)) return std::nullopt;
    CountedCopy copy;
    copy.count = (*count_width == 0) ? (opcode & kPatchShortCopyMostCount) : TakeLittleEndian(*count_width);
    copy.replacement = TakeByte();
    return copy;
  }

 private:
  std::optional<Command> NextBlock() {
    if (!Holds(kPatchBlockRecordSize)) return std::nullopt;
    BlockCommand block;
    block.copy_offset = TakeLittleEndian(4);
    block.copy_length = TakeLittleEndian(4);
    const std::uint32_t literal_length = TakeLittleEndian(4);
    block.next_old_position = TakeLittleEndian(4);
    if (!Holds(literal_length)) return std::nullopt;
    block.literal = stream_.subspan(cursor_, literal_length);
    cursor_ += literal_length;
    return block;
  }

  bool Holds(std::uint64_t count) const { return count <= stream_.size() - cursor_; }

  std::uint8_t TakeByte() { return stream_[cursor_++]; }

  std::uint32_t TakeLittleEndian(unsigned width) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < width; ++i) value |= std::uint32_t{TakeByte()} << (8 * i);
    return value;
  }

  std::span<const std::uint8_t> stream_;
  std::size_t cursor_ = 0;
};

// Whether `length` bytes from `offset` lie inside the old image; copying nothing always
// does, wherever the offset points.
bool InsideOldImage(std::span<const std::uint8_t> old_image, std::uint32_t offset,
                    std::uint32_t length) {
  return length == 0 || std::uint64_t{offset} + length <= old_image.size();
}

enum class WriteOutcome { kNotLoaded, kMalformed, kWriteFailed, kComplete };

// Stage 2: runs the commands in order, writing the output as it goes. Every counted copy
// is one write and every replacement byte another: the output is never gathered in
// memory. A command is checked whole before any of its bytes is written.
WriteOutcome RunCommands(std::span<const std::uint8_t> old_image,
                         std::span<const std::uint8_t> stream, FileSlot& output) {
  CommandReader reader(stream);
  // 32 bits, like every offset of the format: moving it on wraps.
  std::uint32_t old_position = 0;
  while (!reader.AtEnd()) {
    const std::optional<Command> command = reader.Next();
    if (!command) return WriteOutcome::kMalformed;

    if (const auto* block = std::get_if<BlockCommand>(&*command)) {
      if (!InsideOldImage(old_image, block->copy_offset, block->copy_length)) {
        return WriteOutcome::kMalformed;
      }
      if (block->copy_length != 0 &&
          !output.WriteAll(old_image.data() + block->copy_offset, block->copy_length)) {
        return WriteOutcome::kWriteFailed;
      }
      if (!block->literal.empty() &&
          !output.WriteAll(block->literal.data(),
                           static_cast<std::uint32_t>(block->literal.size()))) {
        return WriteOutcome::kWriteFailed;
      }
      // The only command that moves the old position freely, backwards included.
      old_position = block->next_old_position;
      continue;
    }

    const CountedCopy& copy = std::get<CountedCopy>(*command);
    if (!InsideOldImage(old_image, old_position, copy.count)) return WriteOutcome::kMalformed;
    if (copy.count != 0 &&
        !output.WriteAll(old_image.data() + old_position, copy.count)) {
      return WriteOutcome::kWriteFailed;
    }
    old_position += copy.count;
    // The replacement byte stands in for the old byte at the advanced position, which is
    // skipped.
    if (!output.WriteAll(&copy.replacement, 1)) return WriteOutcome::kWriteFailed;
    old_position += 1;
  }
  return WriteOutcome::kComplete;
}

// Stages 1 and 2. The old image and the stream live only until the output is written.
WriteOutcome WriteOutput(FileSlot& patch, FileSlot& old, FileSlot& output) {
  ByteImage old_image;
  ByteImage stream;
  if (!LoadOldImage(old, old_image) || !LoadCommandStream(patch, stream) ||
      !output.Open(SlotMode::kWrite)) {
    return WriteOutcome::kNotLoaded;
  }
  return RunCommands(old_image.bytes(), stream.bytes(), output);
}

// Stage 3, on the output slot opened for reading: the checksum of its whole content,
// closing it. Nothing when it cannot be read back.
std::optional<std::uint32_t> ReadBackChecksum(FileSlot& output) {
  ByteImage content;
  const std::uint32_t size = output.Size();
  const bool read = content.Allocate(size) && output.ReadExact(content.data(), size);
  output.Close();
  if (!read) return std::nullopt;
  return SignedByteSumOf(content.bytes());
}

// The u32 at the end of the patch file: the checksum the output must have.
std::optional<std::uint32_t> ReadTrailer(FileSlot& patch) {
  if (!patch.Open(SlotMode::kRead)) return std::nullopt;
  std::array<std::uint8_t, kPatchTrailerSize> trailer{};
  const bool read = pf::SeekFromEnd(patch.handle, -static_cast<std::int32_t>(kPatchTrailerSize)) &&
                    patch.ReadExact(trailer.data(), kPatchTrailerSize);
  patch.Close();
  if (!read) return std::nullopt;
  return ReadLittleEndian32(trailer);
}

// The patch error line goes to "RegLog.txt" directly in the temporary folder, outside the
// work folder, so that the clean-up after the run keeps it; lines accumulate over runs.
void LogPatchError(const std::string& output_path) {
  AppendLogLine(pf::TempFolder() + std::string(kErrorLogName),
                "Error Patching File: " + output_path + "\r\n");
}

// Stage 3: the output read back and checked against the patch's trailer.
bool VerifyOutput(FileSlot& patch, FileSlot& output) {
  // An output still held open after a failed write cannot be opened here (no sharing),
  // so a failed write ends as the unknown error, not as a checksum error.
  if (!output.Open(SlotMode::kRead)) {
    ShowText(TextId::kUnknownError);
    return false;
  }
  const std::optional<std::uint32_t> checksum = ReadBackChecksum(output);
  const std::optional<std::uint32_t> trailer = ReadTrailer(patch);
  if (checksum && trailer && *checksum == *trailer) return true;
  ShowText(TextId::kChecksumError);
  LogPatchError(output.path);
  return false;
}

}  // namespace

std::optional<std::uint64_t> PatchOutputSize(std::span<const std::uint8_t> patch_file) {
  if (patch_file.size() < kPatchTrailerSize) return std::nullopt;
  CommandReader reader(patch_file.first(patch_file.size() - kPatchTrailerSize));
  std::uint64_t size = 0;
  while (!reader.AtEnd()) {
    const std::optional<Command> command = reader.Next();
    if (!command) return std::nullopt;
    if (const auto* block = std::get_if<BlockCommand>(&*command)) {
      size += std::uint64_t{block->copy_length} + block->literal.size();
    } else {
      size += std::uint64_t{std::get<CountedCopy>(*command).count} + 1;
    }
  }
  return size;
}

bool ApplyDeltaPatch(FileSlot& patch, FileSlot& old, FileSlot& output) {
  switch (WriteOutput(patch, old, output)) {
    case WriteOutcome::kNotLoaded:
      // Nothing was written: a file under the output's name is left from an earlier run
      // and says nothing about this patch, so it is not verified.
      ShowText(TextId::kUnknownError);
      return false;
    case WriteOutcome::kMalformed:
      output.Close();
      ShowText(TextId::kUnknownError);
      return false;
    case WriteOutcome::kWriteFailed:
      // Closed, so that the partial output can go with the rest of a failed update; a
      // failed write is the unknown error, not a checksum error.
      output.Close();
      ShowText(TextId::kUnknownError);
      return false;
    case WriteOutcome::kComplete:
      output.Close();
      break;
  }
  return VerifyOutput(patch, output);
}

}  // namespace qz
