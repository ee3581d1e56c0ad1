// Implements the open-file part of platform/files.h: the handle API (open, read, write,
// seek, size, flush, close, and the exact read and whole write) over host descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/posix/host/host_calls.h"
#include "platform/posix/host/host_files.h"
#include "platform/posix/host/last_error.h"

namespace qz::platform {

namespace {

using posix::Disposition;
using posix::Failed;
using posix::FailedWithErrno;
using posix::FileAccess;
using posix::FileSharing;
using posix::kErrorInvalidHandle;
using posix::kErrorNegativeSeek;
using posix::SetLastError;
using posix::SetLastErrorFromErrno;

// Bundles the three settings OpenFile passes to OpenHostFile: the access the opener wants, the
// sharing it allows other opens, and what to do when the file exists or does not.
struct ModeRules {
  FileAccess access;
  FileSharing sharing;
  Disposition disposition;
};

// In each mode name, Exclusive means no sharing, Share/Shared names the sharing allowed, and the
// ending gives the disposition; e.g. kReadWriteShareReadExisting asks for read and write, lets
// other opens read, and needs the file to exist.
ModeRules RulesFor(OpenMode mode) {
  switch (mode) {
    case OpenMode::kReadExclusiveExisting:
      return {{.read = true}, {}, Disposition::kOpenExisting};
    case OpenMode::kReadWriteExclusiveExisting:
      return {{.read = true, .write = true}, {}, Disposition::kOpenExisting};
    case OpenMode::kReadWriteShareReadExisting:
      return {{.read = true, .write = true}, {.read = true}, Disposition::kOpenExisting};
    case OpenMode::kWriteExclusiveCreateAlways:
      return {{.write = true}, {}, Disposition::kCreateAlways};
    case OpenMode::kWriteExclusiveOpenAlways:
      return {{.write = true}, {}, Disposition::kOpenAlways};
    case OpenMode::kWriteSharedCreateAlways:
      return {{.write = true}, {.read = true, .write = true}, Disposition::kCreateAlways};
    case OpenMode::kReadShareReadExisting:
      return {{.read = true}, {.read = true}, Disposition::kOpenExisting};
    case OpenMode::kReadExclusiveOwnExisting:
      return {{.read = true}, {}, Disposition::kOpenOwnExisting};
    case OpenMode::kWriteExclusiveCreateNew:
      return {{.write = true}, {}, Disposition::kCreateAnew};
    case OpenMode::kWriteSharedCreateNew:
      return {{.write = true}, {.read = true, .write = true}, Disposition::kCreateAnew};
    case OpenMode::kWriteExclusiveNewOnly:
      return {{.write = true}, {}, Disposition::kCreateNew};
  }
  // Reached only for a value outside the enum; these rules grant neither read nor write.
  return {{}, {}, Disposition::kOpenExisting};
}

// The Windows access of every open handle: the host descriptor of a write-only handle
// can read too (see OpenHostFile), Windows' cannot.
class HandleTable {
 public:
  // Overwrites any earlier entry for the same number, so a descriptor number the host hands out
  // again after a close takes the access of its new open.
  void Add(int fd, FileAccess access) {
    std::lock_guard<std::mutex> guard(mutex_);
    access_[fd] = access;
  }
  // True only when the number was registered, which lets CloseFile refuse a number this table
  // never recorded instead of closing a descriptor it did not open.
  bool Remove(int fd) {
    std::lock_guard<std::mutex> guard(mutex_);
    return access_.erase(fd) == 1;
  }
  // The access of an open handle; nothing (and kErrorInvalidHandle) for any other value.
  std::optional<FileAccess> Find(FileHandle file) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = access_.find(static_cast<int>(file.value()));
    if (!file.valid() || found == access_.end()) {
      SetLastError(kErrorInvalidHandle);
      return std::nullopt;
    }
    return found->second;
  }

 private:
  // Guards access_, since handles may be opened, used and closed from several threads at once.
  std::mutex mutex_;
  // Keyed by the host descriptor number, which is also the handle's value.
  std::unordered_map<int, FileAccess> access_;
};

// One table for the process, built on first use; C++ runs that construction once even when threads
// reach it together.
HandleTable& Handles() {
  static HandleTable table;
  return table;
}

// A handle's value is the host descriptor number itself, so reaching the descriptor needs no
// lookup.
int Descriptor(FileHandle file) { return static_cast<int>(file.value()); }

// Shared by the three seeks, which each compute an absolute target first; e.g. at position 3,
// SeekFromCurrent with -5 gives -2, which fails with kErrorNegativeSeek and leaves the position at
// 3.
bool MoveTo(FileHandle file, off_t position) {
  // Windows keeps the position where it was when the target lies before the start.
  if (position < 0) {
    SetLastError(kErrorNegativeSeek);
    return false;
  }
  if (posix::host::Seek(Descriptor(file), position, SEEK_SET) < 0) return FailedWithErrno();
  return true;
}

}  // namespace

FileHandle OpenFile(std::string_view path, OpenMode mode) {
  if (const std::optional<std::uint32_t> fault = InjectedFault(FaultOperation::kOpen)) {
    SetLastError(*fault);
    return FileHandle();
  }
  const ModeRules rules = RulesFor(mode);
  const int fd = posix::OpenHostFile(posix::LookUpHostPath(path), rules.access, rules.sharing,
                                     rules.disposition);
  if (fd < 0) return FileHandle();
  // The table records the Windows access rather than the host one, so later reads and writes are
  // checked against what the mode asked for.
  Handles().Add(fd, rules.access);
  return FileHandle(fd);
}

FileHandle HoldFolder(std::string_view path) {
  const posix::HostPathLookup where = posix::LookUpHostPath(path);
  struct stat info;
  // The name is examined without following a link, so a link to a folder is not a folder here and
  // is refused below with kErrorAccessDenied.
  if (where.path.empty() || !posix::StatusOf(where, info, /*follow=*/false)) {
    SetLastError(posix::SetMissingPathError(where));
    return FileHandle();
  }
  if (!S_ISDIR(info.st_mode)) {
    SetLastError(kErrorAccessDenied);
    return FileHandle();
  }
  // Opened as what is at the name, so a link put there since the look is refused too.
  const int fd = posix::host::Open(where.at(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // ELOOP and ENOTDIR become kErrorAccessDenied, the same answer the check above gives.
    SetLastError(errno == ELOOP || errno == ENOTDIR ? kErrorAccessDenied : posix::SetPathErrorFromErrno(where, errno));
    return FileHandle();
  }
  // Registered with no access, so ReadFile, WriteAll, SetFileLength and FlushFile refuse it with
  // kErrorAccessDenied, while CloseFile can still close it.
  Handles().Add(fd, {});
  return FileHandle(fd);
}

// Returns how many bytes were read, fewer than count only at the end of the file. It returns
// nothing on an injected fault, an unknown handle, a handle without read access or a host error.
std::optional<std::uint32_t> ReadFile(FileHandle file, void* buffer, std::uint32_t count) {
  if (const std::optional<std::uint32_t> fault = InjectedFault(FaultOperation::kRead)) {
    SetLastError(*fault);
    return std::nullopt;
  }
  const std::optional<FileAccess> access = Handles().Find(file);
  if (!access) return std::nullopt;
  if (!access->read) {
    SetLastError(kErrorAccessDenied);
    return std::nullopt;
  }
  // A file read stops short only at the end of the file.
  const std::optional<std::size_t> done = posix::host::ReadFully(Descriptor(file), buffer, count);
  if (!done) {
    SetLastErrorFromErrno(errno);
    return std::nullopt;
  }
  // done never exceeds count, which is a 32-bit value, so the cast keeps the whole number.
  return static_cast<std::uint32_t>(*done);
}

// E.g. asking for 8 bytes with 5 left gives kErrorHandleEof; the 5 bytes are still in the buffer
// and the position has moved past them.
bool ReadExact(FileHandle file, void* buffer, std::uint32_t count) {
  const std::optional<std::uint32_t> read = ReadFile(file, buffer, count);
  if (!read) return false;
  if (*read != count) return Failed(kErrorHandleEof);
  return true;
}

WriteResult WriteAll(FileHandle file, const void* data, std::uint32_t count) {
  const std::optional<InjectedFailure> fault = InjectedFailureOf(FaultOperation::kWrite);
  // A whole injected failure skips the handle lookup, so it writes nothing and sets no
  // kErrorInvalidHandle; a partial one looks the handle up so it can write its half.
  const std::optional<FileAccess> access = fault && !fault->partial ? std::nullopt : Handles().Find(file);
  if (fault) {
    // A write cut short: the first half of the bytes reach the file, then the failure.
    WriteResult landed;
    // E.g. count 9 writes 4 bytes before the failure is reported. With an unknown handle or no
    // write access nothing is written and landed keeps its defaults.
    if (access && access->write) {
      landed.written = static_cast<std::uint32_t>(posix::host::WriteCounted(Descriptor(file), data, count / 2).written);
    }
    SetLastError(fault->error);
    return landed;
  }
  if (!access) return {};
  if (!access->write) {
    SetLastError(kErrorAccessDenied);
    return {};
  }
  const posix::host::WrittenCount put = posix::host::WriteCounted(Descriptor(file), data, count);
  // On a host failure, written still tells how many bytes reached the file before it.
  if (!put.complete) SetLastErrorFromErrno(errno);
  return {.written = static_cast<std::uint32_t>(put.written), .ok = put.complete};
}

// length is the new end of the file: a smaller one cuts the file, and a larger one extends it with
// zero bytes, as ftruncate does.
bool SetFileLength(FileHandle file, std::uint32_t length) {
  if (const std::optional<std::uint32_t> fault = InjectedFault(FaultOperation::kWrite)) return Failed(*fault);
  const std::optional<FileAccess> access = Handles().Find(file);
  if (!access) return false;
  if (!access->write) return Failed(kErrorAccessDenied);
  if (!posix::host::Truncate(Descriptor(file), static_cast<off_t>(length))) return FailedWithErrno();
  return true;
}

// offset is unsigned 32-bit, so the target here is never negative, and only positions below 4 GiB
// can be reached.
bool SeekFromStart(FileHandle file, std::uint32_t offset) {
  if (!Handles().Find(file)) return false;
  return MoveTo(file, static_cast<off_t>(offset));
}

bool SeekFromCurrent(FileHandle file, std::int32_t delta) {
  if (!Handles().Find(file)) return false;
  const off_t current = posix::host::Seek(Descriptor(file), 0, SEEK_CUR);
  if (current < 0) return FailedWithErrno();
  return MoveTo(file, current + delta);
}

// The end is the size fstat reports at this moment; e.g. size 100 with delta -10 moves to 90,
// while delta -101 fails with kErrorNegativeSeek.
bool SeekFromEnd(FileHandle file, std::int32_t delta) {
  if (!Handles().Find(file)) return false;
  struct stat info;
  if (!posix::host::OpenStatus(Descriptor(file), info)) return FailedWithErrno();
  return MoveTo(file, info.st_size + delta);
}

// Failure is reported as 0xFFFFFFFF, the same value a file of exactly that length returns.
std::uint32_t FileSize(FileHandle file) {
  constexpr std::uint32_t kInvalidFileSize = 0xFFFFFFFF;
  struct stat info;
  if (!Handles().Find(file)) return kInvalidFileSize;
  if (!posix::host::OpenStatus(Descriptor(file), info)) {
    SetLastErrorFromErrno(errno);
    return kInvalidFileSize;
  }
  // E.g. a file of 4 GiB plus 10 bytes reports 10.
  return static_cast<std::uint32_t>(info.st_size);  // the low 32 bits, as GetFileSize returns
}

bool FlushFile(FileHandle file) {
  if (const std::optional<std::uint32_t> fault = InjectedFault(FaultOperation::kFlush)) return Failed(*fault);
  const std::optional<FileAccess> access = Handles().Find(file);
  if (!access) return false;
  // Windows flushes only through a handle that may write.
  if (!access->write) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  // ReportFlush is reached only after fsync succeeded.
  if (!posix::host::Sync(Descriptor(file))) return FailedWithErrno();
  ReportFlush(file.value());
  return true;
}

bool CloseFile(FileHandle file) {
  // An injected failure still closes: the handle is gone whatever the close reports.
  const std::optional<std::uint32_t> fault = InjectedFault(FaultOperation::kClose);
  if (!file.valid() || !Handles().Remove(Descriptor(file))) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  // Closing the descriptor also ends its share-mode marks.
  if (!posix::host::Close(Descriptor(file))) return FailedWithErrno();
  if (fault) return Failed(*fault);
  return true;
}

}  // namespace qz::platform
