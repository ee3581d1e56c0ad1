#include "apply/expand.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>
#include <optional>

#include "common/held_files.h"
#include "format/szdd.h"
#include "platform/files.h"
#include "platform/scoped_file.h"
#include "platform/lz.h"

namespace qz {

namespace pf = qz::platform;

namespace {
constexpr int kCopyBufferSize = 32000;
}  // namespace

std::uint64_t ExpandedSize(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kSzddHeaderSize || !BeginsWithSzddMagic(bytes)) return bytes.size();
  return SzddDeclaredLength(bytes);
}

std::optional<std::vector<std::uint8_t>> ExpandIntoMemory(std::string_view source) {
  const int input = pf::LzOpenRead(source);
  if (input <= 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::optional<std::vector<std::uint8_t>> result;
  try {
    std::vector<std::uint8_t> buffer(kCopyBufferSize);
    for (;;) {
      const int count = pf::LzRead(input, buffer.data(), kCopyBufferSize);
      if (count < 0) break;
      if (count == 0) {
        result = std::move(bytes);
        break;
      }
      bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + count);
    }
  } catch (const std::bad_alloc&) {
    result.reset();
  }
  pf::LzClose(input);
  return result;
}

ExpandResult ExpandFile(std::string_view source, std::string_view destination, std::uint64_t expected_length) {
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kCopyBufferSize]);
  if (!buffer) return ExpandResult::kNoBuffer;

  // The destination is created before the source is opened, as C stdio's "wb" would:
  // a source that cannot be opened leaves an empty destination behind.
  pf::ScopedFile output(OpenFileWaitingOutHolds(destination, pf::OpenMode::kWriteSharedCreateNew));
  if (!output.valid()) return ExpandResult::kCannotCreate;

  ExpandResult result = ExpandResult::kDone;
  std::uint64_t expanded = 0;
  const int input = pf::LzOpenRead(source);
  if (input <= 0) {
    result = ExpandResult::kSourceUnreadable;
  } else {
    for (;;) {
      const int count = pf::LzRead(input, buffer.get(), kCopyBufferSize);
      if (count == 0) break;
      // A read error is not the end of the data, and a short write loses data: either
      // leaves the expansion incomplete, and the source must stay for another try.
      if (count < 0) {
        result = ExpandResult::kIncomplete;
        break;
      }
      if (!pf::WriteAll(output.get(), buffer.get(), static_cast<std::uint32_t>(count)).ok) {
        result = ExpandResult::kIncomplete;
        break;
      }
      expanded += static_cast<std::uint32_t>(count);
    }
    if (result == ExpandResult::kDone && expanded != expected_length) result = ExpandResult::kIncomplete;
    pf::LzClose(input);
  }
  // The expanded file is complete only once its close succeeded.
  if (!output.Close() && result == ExpandResult::kDone) result = ExpandResult::kIncomplete;
  return result;
}

}  // namespace qz
