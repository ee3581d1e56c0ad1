// Implements the posix specific portion of the top-level window services.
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
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

#include "platform/posix/byte_locks.h"
#include "platform/posix/host_paths.h"

namespace qz::platform {

namespace {

namespace fs = std::filesystem;

constexpr off_t kAliveLockByte = 0;

std::string WindowFolder() { return posix::PrefixFolder() + "/.qz-windows"; }

struct flock AliveLock(short type) { return posix::ByteRangeLock(type, kAliveLockByte); }

bool IsAlive(int fd) {
  struct flock probe = AliveLock(F_RDLCK);
  if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return true;  // cannot tell: leave it be
  return probe.l_type != F_UNLCK;
}

std::intptr_t FileNumber(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 ? static_cast<std::intptr_t>(info.st_ino) : 0;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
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
    if (EqualIgnoringCase(window.class_name, class_name)) return window.class_name;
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

bool WriteAll(int fd, const std::string& data) {
  return write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
}

// The class name that a window file holds: everything before the NUL.
std::string ReadClassName(int fd) {
  std::string content;
  std::string chunk(512, '\0');
  ssize_t got;
  while ((got = read(fd, chunk.data(), chunk.size())) > 0) content.append(chunk, 0, static_cast<std::size_t>(got));
  return content.substr(0, content.find('\0'));
}

// Removes the file of a window whose process died, unless the name meanwhile names
// another file.
void RemoveStale(const std::string& path, int fd) {
  struct stat named;
  if (stat(path.c_str(), &named) == 0 && static_cast<std::intptr_t>(named.st_ino) == FileNumber(fd)) {
    unlink(path.c_str());
  }
}

}  // namespace

std::vector<TopLevelWindow> TopLevelWindows(std::size_t class_name_buffer_size) {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(WindowFolder(), error)) {
    std::string name = entry.path().filename().string();
    if (!name.empty() && name.front() != '.') names.push_back(std::move(name));  // "." files are being made
  }
  std::sort(names.begin(), names.end(), std::greater<>());

  std::vector<TopLevelWindow> windows;
  for (const std::string& name : names) {
    const std::string path = WindowFolder() + "/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // destroyed meanwhile
    if (IsAlive(fd)) {
      std::string class_name = ReadClassName(fd);
      // GetClassNameA fills a buffer of that many characters, the terminator included.
      class_name.resize(std::min(class_name.size(), class_name_buffer_size == 0 ? 0 : class_name_buffer_size - 1));
      windows.push_back(TopLevelWindow{WindowHandle(FileNumber(fd)), std::move(class_name)});
    } else {
      RemoveStale(path, fd);
    }
    close(fd);
  }
  return windows;
}

WindowHandle CreateTopLevelWindow(std::string_view class_name, std::string_view title,
                                  WindowVisibility /*visibility: the terminal shows none*/) {
  OwnWindows& own = TheOwnWindows();
  std::lock_guard guard(own.lock);
  const std::string registered = RegisteredClassName(own, class_name);
  std::error_code ignored;
  fs::create_directories(WindowFolder(), ignored);

  // The file is made under a "." name and locked before it gets its real name, so that no
  // other process ever sees it without its lock.
  const std::string file_name = NewWindowFileName(++own.created);
  const std::string making = WindowFolder() + "/." + file_name;
  const std::string path = WindowFolder() + "/" + file_name;
  const int fd = open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    posix::SetLastErrorFromErrno(errno);
    return WindowHandle();
  }
  struct flock alive = AliveLock(F_WRLCK);
  const std::intptr_t number = FileNumber(fd);
  if (fcntl(fd, F_OFD_SETLK, &alive) != 0 || number == 0 ||
      !WriteAll(fd, registered + '\0' + std::string(title)) || rename(making.c_str(), path.c_str()) != 0) {
    posix::SetLastErrorFromErrno(errno);
    unlink(making.c_str());
    close(fd);
    return WindowHandle();
  }
  own.windows.emplace(number, OwnWindow{fd, path, registered});
  return WindowHandle(number);
}

void DestroyTopLevelWindow(WindowHandle window) {
  OwnWindows& own = TheOwnWindows();
  std::lock_guard guard(own.lock);
  const auto found = own.windows.find(window.value());
  if (found == own.windows.end()) return;
  unlink(found->second.path.c_str());  // first, so that nobody finds it without its lock
  close(found->second.fd);
  own.windows.erase(found);
}

}  // namespace qz::platform
