// Implements the posix backend's byte-range locks on open file descriptions, the means by
// which share modes, named mutexes and windows are seen by every process that uses the
// layer. Such a lock belongs to one open of a file (not to the process), so two opens in
// one process conflict as two processes do, and it goes when the last descriptor of that
// open is closed, also when its process dies.
#pragma once

#include <fcntl.h>

namespace qz::platform::posix {

// A lock record of `type` (F_RDLCK, F_WRLCK, F_UNLCK) over `length` bytes from `start`.
inline struct flock ByteRangeLock(short type, off_t start, off_t length = 1) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  lock.l_pid = 0;  // required for open-file-description locks
  return lock;
}

}  // namespace qz::platform::posix
