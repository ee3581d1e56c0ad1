// The share-mode marks: read locks on fixed bytes near the largest file offset
// (share_modes.h).
#include "platform/posix/host/share_modes.h"

#include <fcntl.h>
#include <sched.h>

#include <cerrno>
#include <limits>

#include "platform/posix/host/byte_locks.h"
#include "platform/posix/host/host_calls.h"

namespace qz::platform::posix {

namespace {

// One byte per fact about an open. Every open takes a read lock on the bytes of the facts
// that hold for it; another open asks whether anyone else holds a byte (a read lock
// there blocks the write lock it asks about).
enum class Mark : off_t {
  kOpenForRead = 0,
  kOpenForWrite = 1,
  kDeniesRead = 2,
  kDeniesWrite = 3,
  kIsOpen = 4,
};
constexpr off_t kMarkCount = 5;
constexpr off_t kFirstMarkByte = std::numeric_limits<off_t>::max() - 64;

struct flock LockOn(Mark mark, short type) {
  return posix::ByteRangeLock(type, kFirstMarkByte + static_cast<off_t>(mark));
}

bool TakeMark(int fd, Mark mark) {
  struct flock lock = LockOn(mark, F_RDLCK);
  return host::SetLock(fd, lock, /*wait=*/false);
}

// Whether an open other than `fd` holds the mark. The query sees no lock of `fd` itself.
bool HeldElsewhere(int fd, Mark mark) {
  struct flock lock = LockOn(mark, F_WRLCK);
  if (!host::QueryLock(fd, lock)) return true;  // cannot tell: be safe
  return lock.l_type != F_UNLCK;
}

void DropMarks(int fd) {
  struct flock lock = posix::ByteRangeLock(F_UNLCK, kFirstMarkByte, kMarkCount);
  host::SetLock(fd, lock, /*wait=*/false);
}

bool TakeMarks(int fd, FileAccess access, FileSharing sharing) {
  return TakeMark(fd, Mark::kIsOpen) && (!access.read || TakeMark(fd, Mark::kOpenForRead)) &&
         (!access.write || TakeMark(fd, Mark::kOpenForWrite)) &&
         (sharing.read || TakeMark(fd, Mark::kDeniesRead)) &&
         (sharing.write || TakeMark(fd, Mark::kDeniesWrite));
}

// The Windows rule, both ways round: the new access must be shared by every existing
// open, and every existing open's access must be shared by the new one.
bool ClashesElsewhere(int fd, FileAccess access, FileSharing sharing) {
  return (access.read && HeldElsewhere(fd, Mark::kDeniesRead)) ||
         (access.write && HeldElsewhere(fd, Mark::kDeniesWrite)) ||
         (!sharing.read && HeldElsewhere(fd, Mark::kOpenForRead)) ||
         (!sharing.write && HeldElsewhere(fd, Mark::kOpenForWrite));
}

}  // namespace

bool ClaimShareMode(int fd, FileAccess access, FileSharing sharing) {
  // The marks are taken first and checked after, so two opens made at the same moment
  // cannot both miss each other. When both see each other both back off; the one that
  // then finds the clash gone (the other open has backed off too) tries again.
  constexpr int kAttempts = 4;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // A mark cannot be taken only while a deletion or a rename holds the file.
    const bool marked = TakeMarks(fd, access, sharing);
    if (marked && !ClashesElsewhere(fd, access, sharing)) return true;
    DropMarks(fd);
    if (!marked || ClashesElsewhere(fd, access, sharing)) return false;
    sched_yield();
  }
  return false;
}

bool ClaimForDeletion(int fd) {
  struct flock lock = LockOn(Mark::kIsOpen, F_WRLCK);
  if (host::SetLock(fd, lock, /*wait=*/false)) return true;
  // A descriptor open only for reading cannot take a write lock: it can still ask.
  return errno == EBADF && !HeldElsewhere(fd, Mark::kIsOpen);
}

}  // namespace qz::platform::posix
