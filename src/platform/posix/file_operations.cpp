// Whole-file operations of platform/files.h: copy, move, delete, attributes, existence.
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/files.h"
#include "platform/posix/host_paths.h"
#include "platform/posix/open_files.h"

namespace qz::platform {

namespace {

using posix::Disposition;
using posix::HostPathLookup;
using posix::LookUpHostPath;
using posix::SetLastError;
using posix::SetLastErrorFromErrno;

bool Failed(std::uint32_t code) {
  SetLastError(code);
  return false;
}

bool FailedWithErrno() {
  SetLastErrorFromErrno(errno);
  return false;
}

// The path's status (links followed), or the missing-path error and false.
bool StatExisting(const HostPathLookup& where, struct stat& info) {
  if (where.path.empty()) return Failed(kErrorPathNotFound);
  if (stat(where.path.c_str(), &info) == 0) return true;
  posix::SetPathErrorFromErrno(where, errno);
  return false;
}

// A descriptor that closes itself.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// A descriptor to claim a file through before it is deleted or renamed. One that cannot
// write can still tell whether the file is open elsewhere (see ClaimForDeletion).
int OpenForClaim(const std::string& host_path) {
  const int fd = open(host_path.c_str(), O_RDWR | O_CLOEXEC);
  return fd >= 0 ? fd : open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
}

bool CopyContent(int from, int to) {
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FailedWithErrno();
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return FailedWithErrno();
      done += put;
    }
  }
}

// Windows' copy keeps the source's attributes (read-only among them) and its time of
// last write.
void CopyAttributes(int to, const struct stat& source) {
  fchmod(to, source.st_mode & 07777);
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  futimens(to, times);
}

// A file's content moved to another file system: a copy, then the source deleted.
bool MoveAcrossFileSystems(const HostPathLookup& from, const HostPathLookup& to) {
  Descriptor source(open(from.path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source.valid()) return FailedWithErrno();
  struct stat info;
  if (fstat(source.get(), &info) != 0) return FailedWithErrno();
  Descriptor target(open(to.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!target.valid()) return FailedWithErrno();
  if (!CopyContent(source.get(), target.get())) {
    unlink(to.path.c_str());
    return false;
  }
  CopyAttributes(target.get(), info);
  if (unlink(from.path.c_str()) != 0) return FailedWithErrno();
  return true;
}

}  // namespace

bool CopyFile(std::string_view from, std::string_view to, bool overwrite) {
  const HostPathLookup source_path = LookUpHostPath(from);
  const HostPathLookup target_path = LookUpHostPath(to);
  // The source is read sharing reading and writing, as Wine's copy does: only an open
  // that does not share reading makes the copy fail with a sharing violation.
  Descriptor source(posix::OpenHostFile(source_path, {.read = true}, {.read = true, .write = true},
                                        Disposition::kOpenExisting));
  if (!source.valid()) return false;
  struct stat info;
  if (fstat(source.get(), &info) != 0) return FailedWithErrno();
  // Without overwrite an existing target fails with kErrorFileExists; with it, a
  // read-only target fails with kErrorAccessDenied.
  Descriptor target(posix::OpenHostFile(target_path, {.write = true}, {},
                                        overwrite ? Disposition::kCreateAlways
                                                  : Disposition::kCreateNew));
  if (!target.valid()) return false;
  if (!CopyContent(source.get(), target.get())) return false;
  CopyAttributes(target.get(), info);
  SetLastError(0);
  return true;
}

bool MoveFile(std::string_view from, std::string_view to) {
  const HostPathLookup source_path = LookUpHostPath(from);
  const HostPathLookup target_path = LookUpHostPath(to);
  struct stat source_info;
  if (!StatExisting(source_path, source_info)) return false;
  if (target_path.path.empty() || !target_path.folder_exists) return Failed(kErrorPathNotFound);

  std::string target = target_path.path;
  struct stat target_info;
  if (stat(target.c_str(), &target_info) == 0) {
    const bool same_file =
        target_info.st_dev == source_info.st_dev && target_info.st_ino == source_info.st_ino;
    // Windows fails a move onto an existing name, unless it only changes the letter case
    // of the source's own name.
    if (!same_file) return Failed(kErrorAlreadyExists);
    target = target_path.folder + "/" + target_path.name_as_given;
    if (target == source_path.path) return true;
  }

  // A file that is open anywhere cannot be renamed: our opens never share deletion.
  Descriptor claim(S_ISDIR(source_info.st_mode) ? -1 : OpenForClaim(source_path.path));
  if (claim.valid() && !posix::ClaimForDeletion(claim.get())) return Failed(kErrorSharingViolation);

  // The kernel refuses to replace a name that appeared since the check above; a file
  // system that cannot promise that falls back to the check alone.
  const unsigned flags = target == target_path.path ? RENAME_NOREPLACE : 0;
  int renamed = renameat2(AT_FDCWD, source_path.path.c_str(), AT_FDCWD, target.c_str(), flags);
  if (renamed != 0 && errno == EINVAL && flags != 0) {
    renamed = rename(source_path.path.c_str(), target.c_str());
  }
  if (renamed == 0) return true;
  if (errno == EEXIST) return Failed(kErrorAlreadyExists);
  if (errno == EXDEV && !S_ISDIR(source_info.st_mode)) {
    return MoveAcrossFileSystems(source_path, target_path);
  }
  return FailedWithErrno();
}

bool DeleteFile(std::string_view path) {
  const HostPathLookup where = LookUpHostPath(path);
  struct stat info;
  if (where.path.empty()) return Failed(kErrorPathNotFound);
  if (lstat(where.path.c_str(), &info) != 0) {
    posix::SetPathErrorFromErrno(where, errno);
    return false;
  }
  // Windows deletes neither a folder nor a read-only file through DeleteFile.
  if (S_ISDIR(info.st_mode) || posix::IsReadOnly(info)) return Failed(kErrorAccessDenied);
  // A file that is open anywhere cannot be deleted: our opens never share deletion. The
  // claim is held until the name is gone, so no open can slip in between.
  Descriptor claim(S_ISREG(info.st_mode) ? OpenForClaim(where.path) : -1);
  if (claim.valid() && !posix::ClaimForDeletion(claim.get())) return Failed(kErrorSharingViolation);
  if (unlink(where.path.c_str()) != 0) return FailedWithErrno();
  return true;
}

bool SetAttributesNormal(std::string_view path) {
  const HostPathLookup where = LookUpHostPath(path);
  struct stat info;
  if (!StatExisting(where, info)) return false;
  if (chmod(where.path.c_str(), (info.st_mode & 07777) | S_IWUSR) != 0) return FailedWithErrno();
  return true;
}

bool SetAttributesReadOnly(std::string_view path) {
  const HostPathLookup where = LookUpHostPath(path);
  struct stat info;
  if (!StatExisting(where, info)) return false;
  // Windows ignores the read-only attribute of a folder; on the host it would keep even
  // the owner from creating files in it.
  if (S_ISDIR(info.st_mode)) return true;
  if (chmod(where.path.c_str(), info.st_mode & 07777 & ~0222u) != 0) return FailedWithErrno();
  return true;
}

bool PathExists(std::string_view path) {
  const HostPathLookup where = LookUpHostPath(path);
  struct stat info;
  return StatExisting(where, info);
}

}  // namespace qz::platform
