// The host system calls for files and folders, each through Perform() (host_calls.h).
#include "platform/posix/host/host_calls.h"

#include <dirent.h>
#include <limits.h>  // PATH_MAX
#include <stdio.h>  // renameat2
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/posix/host/unique_descriptor.h"

namespace qz::platform::posix::host {

namespace {
// AT_FDCWD makes a relative path resolve against the current folder. The At points into path, so
// it is usable only while that string lives unchanged.
At Whole(const std::string& path) { return At{AT_FDCWD, path.c_str()}; }
}  // namespace

int Open(const std::string& path, int flags, mode_t mode) { return Open(Whole(path), flags, mode); }

// O_CLOEXEC is always added, so no descriptor opened here passes into a program started through
// exec.
int Open(At where, int flags, mode_t mode) {
  return Perform([&] { return ::openat(where.folder, where.name, flags | O_CLOEXEC, mode); });
}

// mkostemp replaces the template's trailing XXXXXX in place, so on success path_template holds the
// name of the file it created and opened.
int OpenUnique(std::string& path_template) {
  return Perform([&] { return ::mkostemp(path_template.data(), O_CLOEXEC); });
}

ssize_t ReadSome(int fd, void* buffer, std::size_t count) {
  return Perform([&] { return ::read(fd, buffer, count); });
}

// Loops because read may return fewer bytes than asked, and stops early only at the end of the
// file, where read returns 0. An error returns nothing, even when some bytes were already placed
// in buffer.
std::optional<std::size_t> ReadFully(int fd, void* buffer, std::size_t count) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ReadSome(fd, bytes + done, count - done);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// E.g. a 100 KiB file arrives as one 64 KiB block and then a 36 KiB one, and the 0 that follows
// ends the loop.
std::optional<std::string> ReadToEnd(int fd) {
  std::string content;
  char block[64 * 1024];
  for (;;) {
    const ssize_t got = ReadSome(fd, block, sizeof(block));
    if (got < 0) return std::nullopt;
    if (got == 0) return content;
    content.append(block, static_cast<std::size_t>(got));
  }
}

// complete turns true only when every byte went out. On an error the result keeps the count so
// far, which WriteAll reports as written.
WrittenCount WriteCounted(int fd, const void* data, std::size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  WrittenCount result;
  while (result.written < count) {
    const ssize_t put = Perform([&] { return ::write(fd, bytes + result.written, count - result.written); });
    if (put < 0) return result;
    result.written += static_cast<std::size_t>(put);
  }
  result.complete = true;
  return result;
}

bool WriteFully(int fd, const void* data, std::size_t count) { return WriteCounted(fd, data, count).complete; }

// pread and pwrite use the given offset and leave the descriptor's own position where it was.
ssize_t ReadAt(int fd, void* buffer, std::size_t count, off_t offset) {
  return Perform([&] { return ::pread(fd, buffer, count, offset); });
}

ssize_t WriteAt(int fd, const void* data, std::size_t count, off_t offset) {
  return Perform([&] { return ::pwrite(fd, data, count, offset); });
}

bool Sync(int fd) { return Perform([&] { return ::fsync(fd); }) == 0; }

// syncfs flushes the whole file system that fd lies on, not only that file.
bool SyncFileSystem(int fd) { return Perform([&] { return ::syncfs(fd); }) == 0; }

bool Close(int fd) {
  // Never made again after EINTR: the descriptor is gone whatever close reports, and
  // its number may already be another thread's.
  const int result = Perform([&] {
    const int closed = ::close(fd);
    return closed != 0 && errno == EINTR ? 0 : closed;
  });
  return result == 0;
}

bool Truncate(int fd, off_t size) {
  return Perform([&] { return ::ftruncate(fd, size); }) == 0;
}

// Returns the new offset from the start, or -1; SEEK_CUR with offset 0 reads the position without
// moving it.
off_t Seek(int fd, off_t offset, int whence) {
  return Perform([&] { return ::lseek(fd, offset, whence); });
}

bool Status(const std::string& path, struct stat& info) { return Status(Whole(path), info); }

// Flag 0 follows links, so this describes what a link points at, unlike LinkStatus.
bool Status(At where, struct stat& info) {
  return Perform([&] { return ::fstatat(where.folder, where.name, &info, 0); }) == 0;
}

bool LinkStatus(At where, struct stat& info) {
  return Perform([&] {
           return ::fstatat(where.folder, where.name, &info, AT_SYMLINK_NOFOLLOW);
         }) == 0;
}

// readlinkat does not end the text with a NUL, hence the resize to the length it returns. A length
// that fills the whole buffer may mean the target was cut short, so it counts as a failure.
std::optional<std::string> LinkTarget(At where) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = Perform([&] {
    return ::readlinkat(where.folder, where.name, target.data(), target.size());
  });
  if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
  target.resize(static_cast<std::size_t>(length));
  return target;
}

bool FileSystemStatus(const std::string& path, struct statvfs& info) {
  return Perform([&] { return ::statvfs(path.c_str(), &info); }) == 0;
}

// f_type is the file system's type number as statfs reports it.
std::optional<long> FileSystemKind(int fd) {
  struct statfs info;
  if (Perform([&] { return ::fstatfs(fd, &info); }) != 0) return std::nullopt;
  return static_cast<long>(info.f_type);
}

bool LinkStatus(const std::string& path, struct stat& info) { return LinkStatus(Whole(path), info); }

bool OpenStatus(int fd, struct stat& info) {
  return Perform([&] { return ::fstat(fd, &info); }) == 0;
}

// access checks with the real user and group IDs, not the effective ones.
bool IsExecutable(const std::string& path) {
  return Perform([&] { return ::access(path.c_str(), X_OK); }) == 0;
}

bool ChangeMode(const std::string& path, mode_t mode) { return ChangeMode(Whole(path), mode); }

bool ChangeMode(At where, mode_t mode) {
  return Perform([&] { return ::fchmodat(where.folder, where.name, mode, 0); }) == 0;
}

bool ChangeOpenMode(int fd, mode_t mode) {
  return Perform([&] { return ::fchmod(fd, mode); }) == 0;
}

bool SetOpenTimes(int fd, const struct timespec times[2]) {
  return Perform([&] { return ::futimens(fd, times); }) == 0;
}

bool Rename(const std::string& from, const std::string& to, unsigned flags) {
  return Rename(Whole(from), Whole(to), flags);
}

// renameat2 takes flags such as RENAME_NOREPLACE or RENAME_EXCHANGE; with 0 it acts as a plain
// rename.
bool Rename(At from, At to, unsigned flags) {
  return Perform([&] {
           return ::renameat2(from.folder, from.name, to.folder, to.name, flags);
         }) == 0;
}

bool Delete(const std::string& path) { return Delete(Whole(path)); }

// Flag 0 removes only non-folders; a folder fails with EISDIR.
bool Delete(At where) {
  return Perform([&] { return ::unlinkat(where.folder, where.name, 0); }) == 0;
}

bool MakeFolder(const std::string& path, mode_t mode) {
  return Perform([&] { return ::mkdir(path.c_str(), mode); }) == 0;
}

// Makes each leading folder in turn, starting the search at 1 so the root "/" is never tried; e.g.
// "/a/b/c" makes "/a", "/a/b", then "/a/b/c". Each step's failure is ignored, since a folder that
// exists fails with EEXIST, and success is judged only by whether a folder stands at path at the
// end.
bool MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    MakeFolder(path.substr(0, slash));
  }
  MakeFolder(path);
  struct stat info;
  return Status(path, info) && S_ISDIR(info.st_mode);
}

bool RemoveFolder(const std::string& path) {
  return Perform([&] { return ::rmdir(path.c_str()); }) == 0;
}

// The names come in the host's order and include "." and "..". The end of the listing and a read
// error both end the loop, and only opendir goes through Perform.
std::optional<std::vector<std::string>> FolderNames(const std::string& path) {
  DIR* listing = nullptr;
  const int opened = Perform([&] {
    listing = ::opendir(path.c_str());
    return listing == nullptr ? -1 : 0;
  });
  if (opened != 0) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
  ::closedir(listing);
  return names;
}

// Open-file-description locks belong to the open, not the process. With wait the call blocks until
// the range is free; without it, a conflict fails at once.
bool SetLock(int fd, struct flock& lock, bool wait) {
  const int command = wait ? F_OFD_SETLKW : F_OFD_SETLK;
  return Perform([&] { return ::fcntl(fd, command, &lock); }) == 0;
}

// On return, lock describes a conflicting lock, or has l_type F_UNLCK when the asked range could
// be locked.
bool QueryLock(int fd, struct flock& lock) {
  return Perform([&] { return ::fcntl(fd, F_OFD_GETLK, &lock); }) == 0;
}

// Non-blocking, so reading an empty queue fails with EAGAIN instead of waiting, which is what ends
// FolderListings' reading loop.
int NewWatchQueue() {
  return Perform([] { return ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK); });
}

// Returns the watch number; adding a folder already watched in this queue returns its existing
// number.
int AddWatch(int queue, const std::string& path, std::uint32_t events) {
  return Perform([&] { return ::inotify_add_watch(queue, path.c_str(), events); });
}

void RemoveWatch(int queue, int watch) {
  Perform([&] { return ::inotify_rm_watch(queue, watch); });
}

// UniqueDescriptor closes the file when it leaves scope, after ReadToEnd returns or fails.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  const UniqueDescriptor file(Open(path, O_RDONLY));
  if (!file.valid()) return std::nullopt;
  return ReadToEnd(file.get());
}

}  // namespace qz::platform::posix::host
