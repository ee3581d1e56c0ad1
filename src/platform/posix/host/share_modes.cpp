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
// there blocks the write lock it asks about). The order puts the facts that the usual
// opens take or ask about together, so that one lock call covers a run of them: a read
// sharing reading and writing, a read that denies writing, an exclusive read and a write
// sharing both take one run each.
enum class Mark : off_t {
  kOpenForWrite = 0,
  kIsOpen = 1,
  kOpenForRead = 2,
  kDeniesWrite = 3,
  kDeniesRead = 4,
};
constexpr off_t kMarkCount = 5;
constexpr off_t kFirstMarkByte = std::numeric_limits<off_t>::max() - 64;

// A set of marks, a bit per mark.
using Marks = unsigned;
constexpr Marks Bit(Mark mark) { return 1u << static_cast<unsigned>(mark); }

// Calls `each(first, count)` for every run of consecutive marks in the set.
template <typename Each>
bool ForEachRun(Marks marks, Each each) {
  for (off_t first = 0; first < kMarkCount;) {
    if ((marks & (1u << first)) == 0) {
      ++first;
      continue;
    }
    off_t count = 1;
    while (first + count < kMarkCount && (marks & (1u << (first + count))) != 0) ++count;
    if (!each(kFirstMarkByte + first, count)) return false;
    first += count;
  }
  return true;
}

bool TakeMarks(int fd, Marks marks) {
  return ForEachRun(marks, [fd](off_t start, off_t count) {
    struct flock lock = posix::ByteRangeLock(F_RDLCK, start, count);
    return host::SetLock(fd, lock, /*wait=*/false);
  });
}

// Whether the lock that a query found covers any of the marks.
bool CoversAny(const struct flock& found, Marks marks) {
  for (off_t mark = 0; mark < kMarkCount; ++mark) {
    const off_t byte = kFirstMarkByte + mark;
    if ((marks & (1u << mark)) != 0 && found.l_start <= byte &&
        (found.l_len == 0 || byte - found.l_start < found.l_len)) {
      return true;
    }
  }
  return false;
}

// Whether an open other than `fd` holds any of the marks. The query sees no lock of `fd`
// itself. One query over every byte from the first mark to the last answers at once when
// nothing there is held elsewhere (the usual case) or when what it finds is a mark asked
// about; a lock found only on bytes in between leaves each run of marks to be asked about.
bool AnyHeldElsewhere(int fd, Marks marks) {
  off_t first = 0, last = kMarkCount - 1;
  while (first < kMarkCount && (marks & (1u << first)) == 0) ++first;
  while (last > first && (marks & (1u << last)) == 0) --last;
  if (first == kMarkCount) return false;
  struct flock span = posix::ByteRangeLock(F_WRLCK, kFirstMarkByte + first, last - first + 1);
  if (!host::QueryLock(fd, span)) return true;  // cannot tell: be safe
  if (span.l_type == F_UNLCK) return false;
  if (CoversAny(span, marks)) return true;
  return !ForEachRun(marks, [fd](off_t start, off_t count) {
    struct flock lock = posix::ByteRangeLock(F_WRLCK, start, count);
    if (!host::QueryLock(fd, lock)) return false;  // cannot tell: be safe
    return lock.l_type == F_UNLCK;
  });
}

void DropMarks(int fd) {
  struct flock lock = posix::ByteRangeLock(F_UNLCK, kFirstMarkByte, kMarkCount);
  host::SetLock(fd, lock, /*wait=*/false);
}

// The facts that hold for an open with this access and sharing.
Marks MarksOf(FileAccess access, FileSharing sharing) {
  return Bit(Mark::kIsOpen) | (access.read ? Bit(Mark::kOpenForRead) : 0) |
         (access.write ? Bit(Mark::kOpenForWrite) : 0) |
         (sharing.read ? 0 : Bit(Mark::kDeniesRead)) |
         (sharing.write ? 0 : Bit(Mark::kDeniesWrite));
}

// The Windows rule, both ways round: the new access must be shared by every existing
// open, and every existing open's access must be shared by the new one.
Marks ClashingMarks(FileAccess access, FileSharing sharing) {
  return (access.read ? Bit(Mark::kDeniesRead) : 0) |
         (access.write ? Bit(Mark::kDeniesWrite) : 0) |
         (sharing.read ? 0 : Bit(Mark::kOpenForRead)) |
         (sharing.write ? 0 : Bit(Mark::kOpenForWrite));
}

}  // namespace

bool ClaimShareMode(int fd, FileAccess access, FileSharing sharing) {
  // The marks are taken first and checked after, so two opens made at the same moment
  // cannot both miss each other. When both see each other both back off; the one that
  // then finds the clash gone (the other open has backed off too) tries again.
  constexpr int kAttempts = 4;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // A mark cannot be taken only while a deletion or a rename holds the file.
    const Marks clashing = ClashingMarks(access, sharing);
    const bool marked = TakeMarks(fd, MarksOf(access, sharing));
    if (marked && !AnyHeldElsewhere(fd, clashing)) return true;
    DropMarks(fd);
    if (!marked || AnyHeldElsewhere(fd, clashing)) return false;
    sched_yield();
  }
  return false;
}

bool ShareModesAllow(int fd, FileAccess access, FileSharing sharing) {
  return !AnyHeldElsewhere(fd, ClashingMarks(access, sharing));
}

bool ClaimForDeletion(int fd) {
  struct flock lock =
      posix::ByteRangeLock(F_WRLCK, kFirstMarkByte + static_cast<off_t>(Mark::kIsOpen));
  if (host::SetLock(fd, lock, /*wait=*/false)) return true;
  // A descriptor open only for reading cannot take a write lock: it can still ask.
  return errno == EBADF && !AnyHeldElsewhere(fd, Bit(Mark::kIsOpen));
}

}  // namespace qz::platform::posix
