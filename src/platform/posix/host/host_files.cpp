// CreateFile's rules over the host calls (host_files.h).
#include "platform/posix/host/host_files.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/posix/host/host_calls.h"
#include "platform/posix/host/last_error.h"

namespace qz::platform::posix {

bool IsReadOnly(const struct stat& info) { return (info.st_mode & S_IWUSR) == 0; }

std::uint32_t SetMissingPathError(const HostPathLookup& where) {
  const std::uint32_t code = where.folder_exists ? kErrorFileNotFound : kErrorPathNotFound;
  SetLastError(code);
  return code;
}

std::uint32_t SetPathErrorFromErrno(const HostPathLookup& where, int error_number) {
  if (error_number == ENOENT || error_number == ENOTDIR) return SetMissingPathError(where);
  return SetLastErrorFromErrno(error_number);
}

int OpenHostFile(const HostPathLookup& where, FileAccess access, FileSharing sharing,
                 Disposition disposition) {
  if (where.path.empty()) {  // a drive the prefix does not have
    SetLastError(kErrorPathNotFound);
    return -1;
  }
  // The lookup's own status of the name serves, unless it is a link, whose target counts.
  struct stat info;
  const bool existed = StatusOf(where, info, /*follow=*/true);
  if (existed) {
    // Windows refuses to open a folder as a file, to write a read-only file and to
    // create a read-only file anew.
    if (S_ISDIR(info.st_mode)) {
      SetLastError(kErrorAccessDenied);
      return -1;
    }
    if (disposition == Disposition::kCreateNew) {
      SetLastError(kErrorFileExists);
      return -1;
    }
    if ((access.write || disposition == Disposition::kCreateAlways) && IsReadOnly(info)) {
      SetLastError(kErrorAccessDenied);
      return -1;
    }
  } else if (disposition == Disposition::kOpenExisting) {
    SetMissingPathError(where);
    return -1;
  }

  // The share-mode marks are read locks, which need a descriptor open for reading, so a
  // write-only open reads too on the host; the handle table keeps the Windows access.
  int flags = access.write || !existed ? O_RDWR : O_RDONLY;
  if (!existed) flags |= O_CREAT;
  const int fd = host::Open(where.at(), flags, 0666);
  if (fd < 0) {
    SetPathErrorFromErrno(where, errno);
    return -1;
  }
  if (!ClaimShareMode(fd, access, sharing)) {
    host::Close(fd);
    SetLastError(kErrorSharingViolation);
    return -1;
  }
  // Only now that the share check has passed may an existing file lose its content.
  if (existed && disposition == Disposition::kCreateAlways && !host::Truncate(fd, 0)) {
    SetLastErrorFromErrno(errno);
    host::Close(fd);
    return -1;
  }
  const bool reports_existing = existed && (disposition == Disposition::kCreateAlways ||
                                            disposition == Disposition::kOpenAlways);
  SetLastError(reports_existing ? kErrorAlreadyExists : 0);
  return fd;
}

int OpenWindowsFile(std::string_view windows_path, FileAccess access, FileSharing sharing,
                    Disposition disposition) {
  return OpenHostFile(LookUpHostPath(windows_path), access, sharing, disposition);
}

}  // namespace qz::platform::posix
