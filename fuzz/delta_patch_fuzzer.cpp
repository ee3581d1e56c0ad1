// The delta patcher against a reference applier written from the format alone: every
// patch the reference accepts must give the same output (and the same predicted size),
// every one it rejects must fail with the unknown error, and nothing may read outside the
// old image or the command stream.
//
// Input: a flags byte, the old image (a byte field), then the command stream. Flag bit 0
// set: the last 4 bytes of the stream are the trailer as given; clear: the trailer is the
// checksum of the reference's output, so that well-formed patches get through to the
// verification.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "apply/delta_patch.h"
#include "apply/file_slot.h"
#include "common/texts.h"
#include "fuzz_support.h"
#include "platform/files.h"
#include "recording_ui.h"

namespace {

using qz::fuzz::Bytes;
namespace pf = qz::platform;

std::uint32_t LittleEndian(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) value |= std::uint32_t{bytes[i]} << (8 * i);
  return value;
}

// The output the command stream makes from the old image, or nothing when a command is
// not one of the format's, runs past the end of the stream, or copies from outside the
// old image. The old position is 32 bits, as every offset of the format: moving it on
// wraps.
std::optional<Bytes> ReferenceOutput(std::span<const std::uint8_t> old_image,
                                     std::span<const std::uint8_t> stream) {
  Bytes output;
  std::uint32_t old_position = 0;
  std::size_t cursor = 0;
  const auto take = [&](std::size_t count) -> std::optional<std::span<const std::uint8_t>> {
    if (stream.size() - cursor < count) return std::nullopt;
    const auto bytes = stream.subspan(cursor, count);
    cursor += count;
    return bytes;
  };
  const auto copy_old = [&](std::uint64_t offset, std::uint64_t length) {
    if (length == 0) return true;
    if (offset + length > old_image.size()) return false;
    output.insert(output.end(), old_image.begin() + static_cast<std::ptrdiff_t>(offset),
                  old_image.begin() + static_cast<std::ptrdiff_t>(offset + length));
    return true;
  };
  while (cursor < stream.size()) {
    const std::uint8_t opcode = stream[cursor++];
    if (opcode == 0x00) {
      const auto record = take(16);
      if (!record) return std::nullopt;
      const std::uint32_t copy_offset = LittleEndian(record->subspan(0, 4));
      const std::uint32_t copy_length = LittleEndian(record->subspan(4, 4));
      const std::uint32_t literal_length = LittleEndian(record->subspan(8, 4));
      const std::uint32_t next_old_position = LittleEndian(record->subspan(12, 4));
      const auto literal = take(literal_length);
      if (!literal || !copy_old(copy_offset, copy_length)) return std::nullopt;
      output.insert(output.end(), literal->begin(), literal->end());
      old_position = next_old_position;
      continue;
    }
    std::uint32_t count = 0;
    if (opcode >= 0x80) {
      count = opcode & 0x7Fu;
    } else if (opcode == 0x01 || opcode == 0x02 || opcode == 0x04) {
      const auto field = take(opcode == 0x01 ? 4 : opcode == 0x02 ? 2 : 1);
      if (!field) return std::nullopt;
      count = LittleEndian(*field);
    } else {
      return std::nullopt;
    }
    const auto replacement = take(1);
    if (!replacement || !copy_old(old_position, count)) return std::nullopt;
    output.push_back((*replacement)[0]);
    old_position += count + 1;
  }
  return output;
}

std::uint32_t Checksum(const Bytes& bytes) {
  std::uint32_t sum = 0;
  for (const std::uint8_t byte : bytes) sum += static_cast<std::uint32_t>(static_cast<std::int8_t>(byte));
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qz::fuzz::FuzzInput input({data, size});
  const bool trailer_given = (input.TakeU8() & 1) != 0;
  const std::span<const std::uint8_t> old_image = input.TakeBytes();
  std::span<const std::uint8_t> stream = input.Rest();

  Bytes patch_file(stream.begin(), stream.end());
  std::optional<std::uint32_t> trailer;
  if (trailer_given) {
    if (stream.size() >= 4) {
      trailer = LittleEndian(stream.last(4));
      stream = stream.first(stream.size() - 4);
    }
  }
  const std::optional<Bytes> expected = ReferenceOutput(old_image, stream);
  if (!trailer_given) {
    trailer = expected ? Checksum(*expected) : 0;
    for (int shift = 0; shift < 32; shift += 8) patch_file.push_back(static_cast<std::uint8_t>(*trailer >> shift));
  }

  // The output size is predicted from the commands alone, without the old image.
  const std::optional<std::uint64_t> predicted = qz::PatchOutputSize(patch_file);
  if (expected && trailer) QZ_FUZZ_CHECK(predicted && *predicted == expected->size());
  if (!predicted) QZ_FUZZ_CHECK(!expected || !trailer);

  const std::string& folder = qz::fuzz::WorkFolder();
  qz::FileSlot patch{.path = folder + "patch.bin_"};
  qz::FileSlot old{.path = folder + "old.bin"};
  qz::FileSlot output{.path = folder + "old.binTemp"};
  qz::fuzz::WriteWholeFile(patch.path, patch_file);
  qz::fuzz::WriteWholeFile(old.path, old_image);
  static_cast<void>(pf::DeleteFile(output.path));  // an earlier input's output, if any
  qz::test::RecordingUi::Reset();

  const bool applied = qz::ApplyDeltaPatch(patch, old, output);

  const bool loadable = patch_file.size() >= 4;
  const bool should_apply = loadable && expected && trailer && Checksum(*expected) == *trailer;
  QZ_FUZZ_CHECK(applied == should_apply);
  QZ_FUZZ_CHECK(!patch.handle.valid() && !old.handle.valid() && !output.handle.valid());
  const auto shown = qz::test::RecordingUi::Shown();
  if (applied) {
    QZ_FUZZ_CHECK(shown.empty());
    QZ_FUZZ_CHECK(qz::fuzz::ReadWholeFile(output.path) == expected);
  } else {
    QZ_FUZZ_CHECK(shown.size() == 1);
    const bool checksum_error = loadable && expected;
    QZ_FUZZ_CHECK(shown[0].text == qz::LoadText(checksum_error ? qz::TextId::kChecksumError
                                                               : qz::TextId::kUnknownError));
    // The log of checksum errors would grow with every run.
    if (checksum_error) static_cast<void>(pf::DeleteFile(pf::TempFolder() + "RegLog.txt"));
  }
  // The old file and the patch file are never changed.
  QZ_FUZZ_CHECK(qz::fuzz::ReadWholeFile(old.path) == Bytes(old_image.begin(), old_image.end()));
  QZ_FUZZ_CHECK(qz::fuzz::ReadWholeFile(patch.path) == patch_file);
  return 0;
}
