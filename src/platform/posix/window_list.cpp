// Implements platform/window_list.h, the top-level window services, on the host.
//
// The terminal has no windows to show, but other processes must see that a program's
// window exists. A window is a file in <prefix>/.qz-windows/ that holds its class name
// (then a NUL and its title), kept alive by an open-file-description lock of the process
// that created it. The kernel drops that lock when the process ends, however it ends, so a
// file whose lock nobody holds belongs to a process that died: it is skipped and removed.
// The file names begin with the time of creation, so that the newest window comes first,
// as a new window goes to the top of the order on Windows. A window's handle is the
// number of its file on the disk, the same in every process.
#include "platform/window_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <mutex>

#include "platform/posix/host/byte_locks.h"
#include "platform/posix/host/host_calls.h"
#include "platform/posix/host/host_paths.h"
#include "platform/posix/host/last_error.h"
#include "platform/posix/host/unique_descriptor.h"
#include "format/ascii.h"

namespace qz::platform {

namespace {

namespace host = posix::host;
using posix::UniqueDescriptor;

constexpr off_t kAliveLockByte = 0;

std::string WindowFolder() { return posix::PrefixFolder() + "/.qz-windows"; }

struct flock AliveLock(short type) { return posix::ByteRangeLock(type, kAliveLockByte); }

bool IsAlive(int fd) {
  struct flock probe = AliveLock(F_RDLCK);
  if (!host::QueryLock(fd, probe)) return true;  // cannot tell: leave it be
  return probe.l_type != F_UNLCK;
}

std::intptr_t FileNumber(int fd) {
  struct stat info;
  return host::OpenStatus(fd, info) ? static_cast<std::intptr_t>(info.st_ino) : 0;
}

// A window of this process.
struct OwnWindow {
  int fd;
  std::string path;
  std::string class_name;
};

struct OwnWindows {
  std::mutex lock;
  std::map<std::intptr_t, OwnWindow> windows;
  unsigned long long created = 0;
};

OwnWindows& TheOwnWindows() {
  static OwnWindows* const own = new OwnWindows;  // never destroyed: threads may outlive it
  return *own;
}

// The class name as this process has it registered: a class is registered with its first
// window and matched without regard to letter case.
std::string RegisteredClassName(const OwnWindows& own, std::string_view class_name) {
  for (const auto& [handle, window] : own.windows) {
    if (EqualsIgnoreAsciiCase(window.class_name, class_name)) return window.class_name;
  }
  return std::string(class_name);
}

std::string ZeroPadded(unsigned long long number, std::size_t width) {
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// "<time of creation, 20 digits>-<process>-<count>": unique, and in order of creation.
std::string NewWindowFileName(unsigned long long count) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const unsigned long long stamp =
      static_cast<unsigned long long>(now.tv_sec) * 1000000000ULL + static_cast<unsigned long long>(now.tv_nsec);
  return ZeroPadded(stamp, 20) + "-" + std::to_string(getpid()) + "-" + std::to_string(count);
}

// The class name that a window file holds: everything before the NUL.
std::string ReadClassName(int fd) {
  const std::string content = host::ReadToEnd(fd).value_or(std::string());
  return content.substr(0, content.find('\0'));
}

// Removes the file of a window whose process died, unless the name meanwhile names
// another file.
void RemoveStale(const std::string& path, int fd) {
  struct stat named;
  if (host::Status(path, named) && static_cast<std::intptr_t>(named.st_ino) == FileNumber(fd)) {
    host::Delete(path);
  }
}

}  // namespace

std::vector<TopLevelWindow> TopLevelWindows(std::size_t class_name_buffer_size) {
  std::vector<std::string> names = host::FolderNames(WindowFolder()).value_or(std::vector<std::string>());
  // "." and "..", and "." files that are being made.
  std::erase_if(names, [](const std::string& name) { return name.empty() || name.front() == '.'; });
  std::sort(names.begin(), names.end(), std::greater<>());

  std::vector<TopLevelWindow> windows;
  for (const std::string& name : names) {
    const std::string path = WindowFolder() + "/" + name;
    const UniqueDescriptor file(host::Open(path, O_RDONLY));
    if (!file.valid()) continue;  // destroyed meanwhile
    const int fd = file.get();
    if (IsAlive(fd)) {
      std::string class_name = ReadClassName(fd);
      // GetClassNameA fills a buffer of that many characters, the terminator included.
      class_name.resize(std::min(class_name.size(), class_name_buffer_size == 0 ? 0 : class_name_buffer_size - 1));
      windows.push_back(TopLevelWindow{WindowHandle(FileNumber(fd)), std::move(class_name)});
    } else {
      RemoveStale(path, fd);
    }
  }
  return windows;
}

WindowHandle CreateTopLevelWindow(std::string_view class_name, std::string_view title,
                                  WindowVisibility /*visibility: the terminal shows none*/) {
  OwnWindows& own = TheOwnWindows();
  std::lock_guard guard(own.lock);
  const std::string registered = RegisteredClassName(own, class_name);
  host::MakeFolders(WindowFolder());

  // The file is made under a "." name and locked before it gets its real name, so that no
  // other process ever sees it without its lock.
  const std::string file_name = NewWindowFileName(++own.created);
  const std::string making = WindowFolder() + "/." + file_name;
  const std::string path = WindowFolder() + "/" + file_name;
  UniqueDescriptor file(host::Open(making, O_RDWR | O_CREAT | O_EXCL, 0666));
  if (!file.valid()) {
    posix::SetLastErrorFromErrno(errno);
    return WindowHandle();
  }
  struct flock alive = AliveLock(F_WRLCK);
  const std::intptr_t number = FileNumber(file.get());
  const std::string content = registered + '\0' + std::string(title);
  if (!host::SetLock(file.get(), alive, /*wait=*/false) || number == 0 ||
      !host::WriteFully(file.get(), content.data(), content.size()) || !host::Rename(making, path)) {
    posix::SetLastErrorFromErrno(errno);
    host::Delete(making);
    return WindowHandle();
  }
  // The descriptor stays open with the window: its lock says that the window lives.
  own.windows.emplace(number, OwnWindow{file.release(), path, registered});
  return WindowHandle(number);
}

void DestroyTopLevelWindow(WindowHandle window) {
  OwnWindows& own = TheOwnWindows();
  std::lock_guard guard(own.lock);
  const auto found = own.windows.find(window.value());
  if (found == own.windows.end()) return;
  host::Delete(found->second.path);  // first, so that nobody finds it without its lock
  host::Close(found->second.fd);
  own.windows.erase(found);
}

}  // namespace qz::platform
