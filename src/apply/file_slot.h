// FileSlot: one file handed by the manifest walk to the delta patcher, which opens, reads,
// writes and closes it through the slot's operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace qz {

// The slot keeps its path in a buffer of 2000 characters: at most 1999 of them.
inline constexpr std::size_t kFileSlotPathBufferSize = 2000;

// How a slot is opened. The values are the ones callers pass; any other value opens
// nothing.
enum class SlotMode : int {
  kRead = 1,   // read, no sharing, the file must exist
  kWrite = 2,  // write, no sharing, created anew (an existing file is truncated)
};

struct FileSlot {
  std::string path;
  std::int32_t tag = 0;  // set by the walk, read by nobody
  platform::FileHandle handle;  // invalid while the file is not open

  // Sets the handle to invalid, then opens the path in the mode. True when a handle was
  // obtained.
  [[nodiscard]] bool Open(SlotMode mode);
  // The open file's size (its low 32 bits).
  [[nodiscard]] std::uint32_t Size() const;
  // True only when the system reports success and all `count` bytes were written.
  [[nodiscard]] bool WriteAll(const void* data, std::uint32_t count);
  // One read of `count` bytes: true when exactly `count` bytes arrived.
  [[nodiscard]] bool ReadExact(void* buffer, std::uint32_t count);
  // Closes the handle unless it is invalid, and forgets it.
  void Close();
};

// Copies the path in (cut to the slot's buffer) and sets the tag. The handle is left as
// it is.
void FillFileSlot(FileSlot& slot, std::string_view path, std::int32_t tag);

}  // namespace qz
