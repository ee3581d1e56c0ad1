// Opening host files with the Windows rules of CreateFile, for every posix service that
// opens files: the checks Windows makes before it opens, the share modes, and its codes.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "platform/posix/host_paths.h"
#include "platform/posix/share_modes.h"

namespace qz::platform::posix {

// What an open does when the file exists or does not.
enum class Disposition {
  kOpenExisting,  // fails when the file does not exist
  kCreateNew,     // fails (kErrorFileExists) when the file exists
  kCreateAlways,  // creates the file, or truncates it when it exists
  kOpenAlways,    // opens the file, or creates it when it does not exist
};

// Opens the file at `where` and claims its share mode. The descriptor (close-on-exec), or
// -1 with the last error set. On success the last error is kErrorAlreadyExists when a
// create-always or open-always open found the file existing, else 0, as on Windows.
int OpenHostFile(const HostPathLookup& where, FileAccess access, FileSharing sharing,
                 Disposition disposition);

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
