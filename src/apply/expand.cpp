#include "apply/expand.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>
#include <optional>

#include "platform/files.h"
#include "platform/lz.h"

namespace qz {

namespace pf = qz::platform;

namespace {
constexpr int kCopyBufferSize = 32000;
constexpr std::uint8_t kSzddMagic[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr std::uint32_t kSzddHeaderSize = 14;

// The uncompressed length that an SZDD file declares in its header, or nothing for a
// file that is not SZDD-compressed (the expansion library passes those through).
std::optional<std::uint32_t> DeclaredLength(std::string_view path) {
  // Shared for reading: the walk holds a chunk open while it is expanded.
  pf::FileHandle file = pf::OpenFile(path, pf::OpenMode::kReadShareReadExisting);
  if (!file.valid()) return std::nullopt;
  std::uint8_t header[kSzddHeaderSize];
  const auto read = pf::ReadFile(file, header, kSzddHeaderSize);
  pf::CloseFile(file);
  if (!read || *read != kSzddHeaderSize || !std::equal(std::begin(kSzddMagic), std::end(kSzddMagic), header)) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(header[10] | header[11] << 8 | header[12] << 16 |
                                    static_cast<std::uint32_t>(header[13]) << 24);
}
}  // namespace

std::optional<std::uint64_t> ExpandedSize(std::string_view source) {
  if (const std::optional<std::uint32_t> declared = DeclaredLength(source)) return *declared;
  pf::FileHandle file = pf::OpenFile(source, pf::OpenMode::kReadExclusiveExisting);
  if (!file.valid()) return std::nullopt;
  const std::uint32_t size = pf::FileSize(file);
  pf::CloseFile(file);
  return size;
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

ExpandResult ExpandFile(std::string_view source, std::string_view destination) {
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kCopyBufferSize]);
  if (!buffer) return ExpandResult::kNoBuffer;

  // The destination is created before the source is opened, as C stdio's "wb" would:
  // a source that cannot be opened leaves an empty destination behind.
  pf::FileHandle output = pf::OpenFile(destination, pf::OpenMode::kWriteSharedCreateNew);
  if (!output.valid()) return ExpandResult::kCannotCreate;

  ExpandResult result = ExpandResult::kDone;
  // The expansion library stops quietly where the data ends; a chunk cut short would
  // pass for a complete one but for the length its header declares.
  const std::optional<std::uint32_t> declared = DeclaredLength(source);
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
      const auto written = pf::WriteFile(output, buffer.get(), static_cast<std::uint32_t>(count));
      if (!written || *written != static_cast<std::uint32_t>(count)) {
        result = ExpandResult::kIncomplete;
        break;
      }
      expanded += static_cast<std::uint32_t>(count);
    }
    if (result == ExpandResult::kDone && declared && expanded != *declared) result = ExpandResult::kIncomplete;
    pf::LzClose(input);
  }
  if (!pf::CloseFile(output) && result == ExpandResult::kDone) result = ExpandResult::kIncomplete;
  return result;
}

}  // namespace qz
