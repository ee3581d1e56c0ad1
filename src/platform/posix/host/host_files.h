// Implements the posix backend's one route to a file that the logic names: opening it
// with the rules of CreateFile (the checks Windows makes before it opens, the share modes
// and the system error codes). The file handles of platform/files.h, the profile files,
// the LZ library and the modules that StartProcess runs are all opened here, so a handle
// that denies sharing keeps every one of them out as it does on Windows. Everything below
// goes through the host calls of host_calls.h.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string_view>

#include "platform/posix/host/host_paths.h"
#include "platform/posix/host/share_modes.h"

namespace qz::platform::posix {

// What an open does when the file exists or does not.
enum class Disposition {
  kOpenExisting,  // fails when the file does not exist
  kCreateNew,     // fails (kErrorFileExists) when the file exists
  kCreateAlways,  // creates the file, or truncates it when it exists
  kOpenAlways,    // opens the file, or creates it when it does not exist; a link at
                  // the name, or a file with more than one name, fails the open
                  // (kErrorAccessDenied), never followed or changed
  kOpenOwnExisting,  // fails when the file does not exist; as kOpenAlways, never
                     // through a link and never a file with more than one name
  kCreateAnew,    // removes whatever is at the name (a file or a link, never what a link
                  // names), then creates the file new
};

// Opens the file at `where` and claims its share mode. Only a regular file opens: a FIFO, a
// device or a socket fails at once (kErrorAccessDenied), never waits. The descriptor (close-on-exec), or
// -1 with the last error set. On success the last error is kErrorAlreadyExists when a
// create-always or open-always open found the file existing, else 0, as on Windows.
int OpenHostFile(const HostPathLookup& where, FileAccess access, FileSharing sharing,
                 Disposition disposition);
// The same for a Windows path.
int OpenWindowsFile(std::string_view windows_path, FileAccess access, FileSharing sharing,
                    Disposition disposition);

// A descriptor to claim a file through before it is deleted or renamed. One that cannot
// write can still tell whether the file is open elsewhere (see ClaimForDeletion).
int OpenForClaim(host::At file);

// Removes the name `where` whose status (links not followed) is `present`, as Windows'
// DeleteFile would: never a folder or a read-only file, never a file open anywhere
// (kErrorSharingViolation); a link goes itself. False with the last error set.
bool RemoveFileName(const HostPathLookup& where, const struct stat& present);

// Windows' read-only attribute: the owner may not write. We run as root in CI, where the
// kernel would let us write anyway, so every rule that depends on it checks this bit.
bool IsReadOnly(const struct stat& info);

// Sets the last error for a path that does not exist: kErrorFileNotFound when its folder
// exists, else kErrorPathNotFound. Returns the code.
std::uint32_t SetMissingPathError(const HostPathLookup& where);

// Sets the last error from errno after a failed call on `where`, telling a missing file
// from a missing folder above it. Returns the code.
std::uint32_t SetPathErrorFromErrno(const HostPathLookup& where, int error_number);

}  // namespace qz::platform::posix
