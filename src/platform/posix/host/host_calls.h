// Implements the posix backend's one door to the host file system. Every system call
// that the backend makes on files and folders (open, read, write, sync, close, truncate,
// status, rename, delete, folders, locks, change watches) goes through one of these
// wrappers, and every wrapper through Perform(), which makes a call again when a signal
// interrupted it. Faults are injected above, at the contract's operations
// (platform/fault_injection.h), where both backends have the same points.
//
// The wrappers mirror the system calls they make (a result of -1 or false with errno set);
// the Windows rules live above them (host_files.h, the services).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qz::platform::posix::host {

// Makes one host call; a call that a signal interrupted is made again. Gives what the
// call gave, with errno as the call left it.
template <typename Call>
auto Perform(Call call) {
  for (;;) {
    auto result = call();
    if (result == -1 && errno == EINTR) continue;
    return result;
  }
}

// Where a call acts: `name` within the folder open as `folder` (a kept folder descriptor,
// folder_descriptors.h), or with AT_FDCWD a whole path. A name in a kept folder costs the
// kernel one step instead of a walk of every folder of the path.
struct At {
  int folder = AT_FDCWD;
  const char* name = "";
};

// Files. Every descriptor is opened close-on-exec, so a started program inherits none
// (nor the locks on them).
int Open(const std::string& path, int flags, mode_t mode = 0);
int Open(At where, int flags, mode_t mode = 0);
// Creates a file of a unique name from `path_template` ("...XXXXXX", filled in).
int OpenUnique(std::string& path_template);
// One read: the count read (0 at the end), or -1.
ssize_t ReadSome(int fd, void* buffer, std::size_t count);
// Reads until `count` bytes or the end of the file; nothing when a read failed.
std::optional<std::size_t> ReadFully(int fd, void* buffer, std::size_t count);
// The rest of the file from the current position; nothing when a read failed.
std::optional<std::string> ReadToEnd(int fd);
// Writes all `count` bytes, one write after another until they are down: the sum of the
// writes that went through, and whether that is all (errno tells why not).
struct WrittenCount {
  std::size_t written = 0;
  bool complete = false;
};
WrittenCount WriteCounted(int fd, const void* data, std::size_t count);
// Writes all `count` bytes; false when a write failed.
bool WriteFully(int fd, const void* data, std::size_t count);
ssize_t ReadAt(int fd, void* buffer, std::size_t count, off_t offset);
ssize_t WriteAt(int fd, const void* data, std::size_t count, off_t offset);
bool Sync(int fd);
// Writes out everything of the file system that holds the open file (syncfs).
bool SyncFileSystem(int fd);
// Closes, once: Linux has let the descriptor go even when close reports an error.
bool Close(int fd);
bool Truncate(int fd, off_t size);
off_t Seek(int fd, off_t offset, int whence);

// Status, of a path (links followed, or not) or of an open file.
bool Status(const std::string& path, struct stat& info);
bool LinkStatus(const std::string& path, struct stat& info);
bool Status(At where, struct stat& info);
bool LinkStatus(At where, struct stat& info);
// The target of a link; nothing when it is not one or cannot be read.
std::optional<std::string> LinkTarget(At where);
bool OpenStatus(int fd, struct stat& info);
// The status of the file system that holds the path (statvfs).
bool FileSystemStatus(const std::string& path, struct statvfs& info);
// The kind of file system (statfs's f_type) that holds the open file; nothing when the
// host cannot tell.
std::optional<long> FileSystemKind(int fd);
bool IsExecutable(const std::string& path);

// Attributes.
bool ChangeMode(const std::string& path, mode_t mode);
bool ChangeMode(At where, mode_t mode);
bool ChangeOpenMode(int fd, mode_t mode);
bool SetOpenTimes(int fd, const struct timespec times[2]);

// Names. `flags` are renameat2's (RENAME_NOREPLACE).
bool Rename(const std::string& from, const std::string& to, unsigned flags = 0);
bool Rename(At from, At to, unsigned flags = 0);
bool Delete(const std::string& path);
bool Delete(At where);
bool MakeFolder(const std::string& path, mode_t mode = 0777);
// Creates the folder and every missing folder above it; true when it exists afterwards.
bool MakeFolders(const std::string& path);
bool RemoveFolder(const std::string& path);
// Every name in a folder, "." and ".." included, in the order the host lists them;
// nothing when the folder cannot be read.
std::optional<std::vector<std::string>> FolderNames(const std::string& path);

// Byte-range locks of open file descriptions (F_OFD_SETLK, F_OFD_SETLKW, F_OFD_GETLK).
bool SetLock(int fd, struct flock& lock, bool wait);
bool QueryLock(int fd, struct flock& lock);

// Change notification (inotify) of folders.
int NewWatchQueue();
int AddWatch(int queue, const std::string& path, std::uint32_t events);
void RemoveWatch(int queue, int watch);

// Whole host files that no Windows program opens (the prefix's registry files): read
// without share modes. Nothing when the file cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace qz::platform::posix::host
