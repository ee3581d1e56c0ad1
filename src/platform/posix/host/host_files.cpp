// CreateFile's rules over the host calls (host_files.h).
#include "platform/posix/host/host_files.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/posix/speedups/deleted_files.h"
#include "platform/posix/host/host_calls.h"
#include "platform/posix/host/last_error.h"
#include "platform/posix/host/share_modes.h"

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

int OpenForClaim(host::At file) {
  const int fd = host::Open(file, O_RDWR);
  return fd >= 0 ? fd : host::Open(file, O_RDONLY);
}

bool RemoveFileName(const HostPathLookup& where, const struct stat& present) {
  // Windows deletes neither a folder nor a read-only file through DeleteFile.
  if (S_ISDIR(present.st_mode) || IsReadOnly(present)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  // A file that is open anywhere cannot be deleted: our opens never share deletion. The
  // claim is held until the name is gone, so no open can slip in between.
  const int claim = S_ISREG(present.st_mode) ? OpenForClaim(where.at()) : -1;
  const bool claimed = claim < 0 || ClaimForDeletion(claim);
  const bool removed = claimed && host::Delete(where.at());
  const int error = errno;
  if (claim >= 0) {
    // Its last close frees the file's blocks, which the host may take its time over.
    if (removed) CloseAfterDeletion(claim);
    else host::Close(claim);
  }
  if (!claimed) SetLastError(kErrorSharingViolation);
  else if (!removed) SetLastErrorFromErrno(error);
  return removed;
}

namespace {

// Clears the name for a file made anew: whatever is there goes, a link itself and never
// what it names. What the lookup found at the name serves (a name made meanwhile is
// refused by the exclusive create that follows).
bool RemoveForCreation(const HostPathLookup& where) {
  struct stat present;
  if (StatusOf(where, present, /*follow=*/false)) return RemoveFileName(where, present);
  if (errno == ENOENT) return true;
  SetPathErrorFromErrno(where, errno);
  return false;
}

}  // namespace

int OpenHostFile(const HostPathLookup& where, FileAccess access, FileSharing sharing,
                 Disposition disposition) {
  if (where.path.empty()) {  // a drive the prefix does not have
    SetLastError(kErrorPathNotFound);
    return -1;
  }
  if (disposition == Disposition::kCreateAnew && !RemoveForCreation(where)) return -1;
  // The lookup's own status of the name serves, unless it is a link, whose target counts.
  struct stat info;
  // A name cleared for a file made anew is known to be free.
  const bool existed = disposition != Disposition::kCreateAnew && StatusOf(where, info, /*follow=*/true);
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
  } else if (disposition == Disposition::kOpenExisting || disposition == Disposition::kOpenOwnExisting) {
    SetMissingPathError(where);
    return -1;
  }

  // The share-mode marks are read locks, which need a descriptor open for reading, so a
  // write-only open reads too on the host; the handle table keeps the Windows access.
  int flags = access.write || !existed ? O_RDWR : O_RDONLY;
  if (!existed) flags |= O_CREAT;
  // A file that must be new is never created through a link, not even a dangling one
  // that another program planted after the check above.
  if (disposition == Disposition::kCreateNew || disposition == Disposition::kCreateAnew) {
    flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
  }
  // A file that is kept and added to is never reached through a link either: the link
  // is left alone and the open refused.
  const bool only_its_own_name =
      disposition == Disposition::kOpenAlways || disposition == Disposition::kOpenOwnExisting;
  if (only_its_own_name) flags |= O_NOFOLLOW;
  // A FIFO opened without it would wait for the other end for ever; a regular file
  // ignores it.
  flags |= O_NONBLOCK;
  const int fd = host::Open(where.at(), flags, 0666);
  if (fd < 0) {
    // Something appeared at the name of a file that must be new.
    if (errno == EEXIST) SetLastError(kErrorFileExists);
    else if (errno == ELOOP && only_its_own_name) SetLastError(kErrorAccessDenied);
    else if (errno == ENXIO) SetLastError(kErrorAccessDenied);  // a FIFO with no reader
    else SetPathErrorFromErrno(where, errno);
    return -1;
  }
  // What was opened is a file on the disk, with no other name where the file is changed
  // or read as the updater's own. An exclusive creation made that very file, so it asks
  // nothing.
  struct stat opened;
  const bool made_here = (flags & O_EXCL) != 0;
  if (!made_here && (!host::OpenStatus(fd, opened) || !S_ISREG(opened.st_mode) ||
                     (only_its_own_name && opened.st_nlink > 1))) {
    host::Close(fd);
    SetLastError(kErrorAccessDenied);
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
