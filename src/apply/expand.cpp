#include "apply/expand.h"

#include <memory>
#include <new>

#include "platform/files.h"
#include "platform/lz.h"

namespace qz {

namespace pf = qz::platform;

namespace {
constexpr int kCopyBufferSize = 32000;
}

int ExpandFile(std::string_view source, std::string_view destination) {
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kCopyBufferSize]);
  if (!buffer) return kExpandNoBuffer;

  // The destination is created before the source is opened, as C stdio's "wb" would:
  // a source that cannot be opened leaves an empty destination behind.
  pf::FileHandle output = pf::OpenFile(destination, pf::OpenMode::kWriteSharedCreateAlways);
  if (!output.valid()) return kExpandCannotCreate;

  int result = kExpandDone;
  const int input = pf::LzOpenRead(source);
  if (input <= 0) {
    result = kExpandSourceUnreadable;
  } else {
    for (;;) {
      const int count = pf::LzRead(input, buffer.get(), kCopyBufferSize);
      if (count == 0) break;
      // A read error is not the end of the data, and a short write loses data: either
      // leaves the expansion incomplete, and the source must stay for another try.
      if (count < 0) {
        result = kExpandIncomplete;
        break;
      }
      const auto written = pf::WriteFile(output, buffer.get(), static_cast<std::uint32_t>(count));
      if (!written || *written != static_cast<std::uint32_t>(count)) {
        result = kExpandIncomplete;
        break;
      }
    }
    pf::LzClose(input);
  }
  if (!pf::CloseFile(output) && result == kExpandDone) result = kExpandIncomplete;
  if (result == kExpandDone) pf::DeleteFile(source);
  return result;
}

}  // namespace qz
