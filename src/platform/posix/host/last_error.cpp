// Implements LastError() of platform/files.h: the per-thread last error, and the system
// error code that stands for each errno value (last_error.h).
#include "platform/posix/host/last_error.h"

#include <atomic>
#include <cerrno>

#include "platform/files.h"

namespace qz::platform {

namespace {
using posix::kErrorInvalidHandle;

// Windows keeps the last error per thread.
thread_local std::uint32_t last_error = 0;
// Every failure is set here, so this sees each one for lack of space.
std::atomic<std::uint64_t> failures_for_lack_of_space{0};

std::uint32_t Noted(std::uint32_t code) {
  if (code == kErrorDiskFull || code == kErrorHandleDiskFull) failures_for_lack_of_space.fetch_add(1);
  return code;
}

// Codes of the system that have no constant in files.h because the logic never tests them.
constexpr std::uint32_t kErrorGenFailure = 31;
constexpr std::uint32_t kErrorTooManyOpenFiles = 4;
constexpr std::uint32_t kErrorNotEnoughMemory = 8;
constexpr std::uint32_t kErrorNotSameDevice = 17;
constexpr std::uint32_t kErrorWriteProtect = 19;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorDirNotEmpty = 145;
constexpr std::uint32_t kErrorFilenameExcedRange = 206;

std::uint32_t CodeForErrno(int error_number) {
  switch (error_number) {
    case 0: return 0;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR:
    case ELOOP: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return kErrorAccessDenied;
    case EAGAIN:
    case EBUSY:
    case ETXTBSY: return kErrorSharingViolation;
    case EEXIST: return kErrorAlreadyExists;
    case EBADF: return kErrorInvalidHandle;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EXDEV: return kErrorNotSameDevice;
    case EROFS: return kErrorWriteProtect;
    case EINVAL: return kErrorInvalidParameter;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case ENAMETOOLONG: return kErrorFilenameExcedRange;
    default: return kErrorGenFailure;
  }
}
}  // namespace

std::uint32_t LastError() { return last_error; }

void SetLastError(std::uint32_t code) { last_error = Noted(code); }

std::uint64_t FailuresForLackOfSpace() { return failures_for_lack_of_space.load(); }

namespace posix {

bool FailedWithErrno() {
  SetLastErrorFromErrno(errno);
  return false;
}

std::uint32_t SetLastErrorFromErrno(int error_number) {
  last_error = Noted(CodeForErrno(error_number));
  return last_error;
}

}  // namespace posix
}  // namespace qz::platform
