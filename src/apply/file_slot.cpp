#include "apply/file_slot.h"

#include "common/held_files.h"
#include "common/text.h"

namespace qz {

namespace pf = qz::platform;

bool FileSlot::Open(SlotMode mode) {
  handle = pf::FileHandle();
  switch (mode) {
    case SlotMode::kRead:
      handle = OpenFileWaitingOutHolds(path, pf::OpenMode::kReadExclusiveExisting);
      break;
    case SlotMode::kWrite:
      handle = OpenFileWaitingOutHolds(path, pf::OpenMode::kWriteExclusiveCreateNew);
      break;
  }
  return handle.valid();
}

std::uint32_t FileSlot::Size() const { return pf::FileSize(handle); }

bool FileSlot::WriteAll(const void* data, std::uint32_t count) { return pf::WriteAll(handle, data, count).ok; }

bool FileSlot::ReadExact(void* buffer, std::uint32_t count) {
  // Only the count is judged: a failed read has read nothing, which fails unless nothing
  // was asked for (ReadFile reports 0 bytes read when it fails).
  return pf::ReadExact(handle, buffer, count) || count == 0;
}

void FileSlot::Close() {
  if (!handle.valid()) return;
  // A patch's output that did not reach its file is caught where every destination is put
  // on the disk, before the update counts as complete.
  static_cast<void>(pf::CloseFile(handle));
  handle = pf::FileHandle();
}

void FillFileSlot(FileSlot& slot, std::string_view path, std::int32_t tag) {
  slot.path = CutToBuffer(path, kFileSlotPathBufferSize);
  slot.tag = tag;
}

}  // namespace qz
