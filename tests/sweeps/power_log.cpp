#include "power_log.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace qz::sweep {

std::optional<std::string> FileIdentity(const std::filesystem::path& path) {
  struct statx status {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_BTIME, &status) != 0) return std::nullopt;
  // Without a birth time an inode number that the file system gives again after a deletion
  // would name two files; every file system the sweep runs on (ext4, xfs, btrfs, tmpfs) has one.
  if ((status.stx_mask & STATX_BTIME) == 0) return std::to_string(status.stx_ino);
  return std::to_string(status.stx_ino) + "-" + std::to_string(status.stx_btime.tv_sec) + "." +
         std::to_string(status.stx_btime.tv_nsec);
}

}  // namespace qz::sweep
