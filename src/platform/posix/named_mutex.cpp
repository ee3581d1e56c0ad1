// Implements platform/named_mutex.h, the named mutexes, on the host.
//
// A named mutex is a file, <prefix>/.qz-sync/<name>, shared by every process that uses the
// layer with the same prefix. A process opens the file once per mutex and keeps its claims
// as Linux open-file-description locks on that open: they belong to the open, not to a
// thread, and the kernel drops them when the process ends, however it ends.
// - Byte 1, write-locked: a thread of this process owns the mutex. Taking the mutex from
//   other processes is waiting for that lock.
// - Byte 2, read-locked: this process has a handle to the mutex open. A process that finds
//   nobody else holding that byte opens a mutex that does not exist any more (its last
//   holder died), and starts it fresh. The last process to close its handles removes the
//   file, so that the next opener makes a new one: the mutex exists while a handle is
//   open anywhere. A write lock on the byte is held only for a moment, to start a mutex
//   fresh or to remove it, and makes everyone else wait for that to finish.
// - The file's first byte (content, not a lock) is '1' while an owner holds the mutex. The
//   owner sets it back to '0' when it releases; a waiter that gets the lock and still finds
//   '1' knows that the owner ended without releasing: the mutex was abandoned.
// Within one process the threads share that open. A table records which thread owns each
// mutex and how many holds it has; other threads of the process wait for the owner on a
// condition variable before one of them waits for the lock.
//
// The files are opened close-on-exec, so a started program does not inherit the claims. A
// child made by fork without exec would share them: the layer starts programs with exec.
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/host/byte_locks.h"
#include "platform/posix/host/host_calls.h"
#include "platform/posix/host/host_paths.h"
#include "platform/posix/host/last_error.h"

namespace qz::platform {

namespace {

namespace host = posix::host;
using posix::kErrorInvalidHandle;
using posix::kErrorNotOwner;

constexpr off_t kStateByte = 0;
constexpr off_t kOwnedLockByte = 1;
constexpr off_t kOpenLockByte = 2;
constexpr char kHeldMark = '1';
constexpr char kFreeMark = '0';

enum class Blocking { kNo, kYes };

// The threads inside WaitForMutex for a mutex they do not own yet (ThreadsWaitingForMutexes).
std::atomic<int> waiting_threads{0};

bool SetLock(int fd, off_t byte, short type, Blocking blocking) {
  struct flock lock = posix::ByteRangeLock(type, byte);
  return host::SetLock(fd, lock, blocking == Blocking::kYes);
}

bool WriteState(int fd, char mark) { return host::WriteAt(fd, &mark, 1, kStateByte) == 1; }

bool StateSaysHeld(int fd) {
  char mark = kFreeMark;
  return host::ReadAt(fd, &mark, 1, kStateByte) == 1 && mark == kHeldMark;
}

// Whether the path still names the file open as `fd` (the last holder of a mutex removes
// its file; whoever opened it just before must open the new one).
bool StillNamedBy(const std::string& path, int fd) {
  struct stat named;
  struct stat open;
  return host::Status(path, named) && host::OpenStatus(fd, open) && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

// A mutex name as a file name. Letters, digits, "-" and "_" stand for themselves; every
// other byte becomes "%XX", so that no name can climb out of the folder or clash with
// another. The host file system tells letter case apart, as mutex names do.
std::string FileNameFor(std::string_view name) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string file_name;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        byte == '-' || byte == '_') {
      file_name += c;
    } else {
      file_name += '%';
      file_name += kHexDigits[byte >> 4];
      file_name += kHexDigits[byte & 0x0F];
    }
  }
  return file_name;
}

std::string SyncFolder() { return posix::PrefixFolder() + "/.qz-sync"; }

// Marks `fd` as having the mutex open. When nobody else has it open, the mutex starts
// fresh, whatever an owner that died holding it left in the file.
bool JoinMutex(int fd) {
  if (SetLock(fd, kOpenLockByte, F_WRLCK, Blocking::kNo)) {
    // Turning the write lock into a read lock is atomic.
    return WriteState(fd, kFreeMark) && SetLock(fd, kOpenLockByte, F_RDLCK, Blocking::kNo);
  }
  // Others have it open; one of them may be starting it fresh or removing it right now.
  return SetLock(fd, kOpenLockByte, F_RDLCK, Blocking::kYes);
}

// Opens and joins the mutex file of `path`; -1 on failure (errno tells why).
int OpenMutexFile(const std::string& path) {
  for (;;) {
    const int fd = host::Open(path, O_RDWR | O_CREAT, 0666);
    if (fd < 0) return -1;
    if (!JoinMutex(fd)) {
      const int error = errno;
      host::Close(fd);
      errno = error;
      return -1;
    }
    if (StillNamedBy(path, fd)) return fd;
    host::Close(fd);  // its last holder removed it meanwhile: the mutex is a new one
  }
}

// An unnamed mutex is nobody else's: its file has no name left.
int OpenUnnamedMutexFile() {
  std::string path = SyncFolder() + "/unnamed-XXXXXX";
  const int fd = host::OpenUnique(path);
  if (fd >= 0) host::Delete(path);
  return fd;
}

// One mutex as this process has it.
struct NamedMutex {
  NamedMutex(int file, std::string file_path) : fd(file), path(std::move(file_path)) {}
  ~NamedMutex() { host::Close(fd); }
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  const int fd;
  const std::string path;  // empty for an unnamed mutex
  // The members below are guarded by the table's lock.
  unsigned handles = 0;   // handles of this process
  std::thread::id owner;  // no thread while no thread of this process owns it
  unsigned holds = 0;
  bool taken_here = false;  // a thread of this process owns it or is waiting for the lock
  std::condition_variable free_here;
};

struct MutexTable {
  std::mutex lock;
  std::map<std::intptr_t, std::shared_ptr<NamedMutex>> handles;
  // The named mutexes of this process: those it has handles to, and those that a thread
  // of it still owns after the last handle here was closed (they live on elsewhere).
  std::map<std::string, std::shared_ptr<NamedMutex>, std::less<>> by_name;
  std::intptr_t next_handle = 1;
};

// Never destroyed: a thread may still end, and give up what it owns, while the process
// runs its exit handlers.
MutexTable& Table() {
  static MutexTable* const table = new MutexTable;
  return *table;
}

std::shared_ptr<NamedMutex> FindByHandle(MutexTable& table, MutexHandle handle) {
  const auto found = table.handles.find(handle.value());
  return found == table.handles.end() ? nullptr : found->second;
}

void Forget(MutexTable& table, const std::shared_ptr<NamedMutex>& mutex) {
  std::erase_if(table.by_name, [&](const auto& entry) { return entry.second == mutex; });
}

// Gives up the lock of a mutex that a thread of this process owns; `mark` is what the
// next owner finds in the file.
void LetGo(NamedMutex& mutex, char mark) {
  WriteState(mutex.fd, mark);
  SetLock(mutex.fd, kOwnedLockByte, F_UNLCK, Blocking::kNo);
  mutex.owner = std::thread::id();
  mutex.holds = 0;
  mutex.taken_here = false;
  mutex.free_here.notify_one();
}

// This process closed its last handle to the mutex. Windows ends a mutex with the last
// handle anywhere, even one that a thread still owns; while others have it open, the
// owner keeps it.
void LeaveMutex(MutexTable& table, const std::shared_ptr<NamedMutex>& mutex) {
  SetLock(mutex->fd, kOpenLockByte, F_UNLCK, Blocking::kNo);
  if (SetLock(mutex->fd, kOpenLockByte, F_WRLCK, Blocking::kNo)) {
    // Nobody else has it open: the mutex ends.
    if (!mutex->path.empty() && StillNamedBy(mutex->path, mutex->fd)) host::Delete(mutex->path);
    if (mutex->taken_here) LetGo(*mutex, kFreeMark);
    SetLock(mutex->fd, kOpenLockByte, F_UNLCK, Blocking::kNo);
    Forget(table, mutex);
  } else if (!mutex->taken_here) {
    Forget(table, mutex);
  }
}

// The mutexes that a thread owns. When the thread ends while it still owns some, they
// are abandoned: the held mark stays in the file for the next owner to find.
class ThreadOwnership {
 public:
  ~ThreadOwnership() {
    MutexTable& table = Table();
    std::lock_guard guard(table.lock);
    for (const std::shared_ptr<NamedMutex>& mutex : owned_) {
      if (mutex->owner != std::this_thread::get_id()) continue;  // the mutex ended meanwhile
      LetGo(*mutex, kHeldMark);
      if (mutex->handles == 0) Forget(table, mutex);
    }
  }
  void Add(std::shared_ptr<NamedMutex> mutex) { owned_.push_back(std::move(mutex)); }
  void Remove(const NamedMutex* mutex) {
    std::erase_if(owned_, [mutex](const auto& owned) { return owned.get() == mutex; });
  }

 private:
  std::vector<std::shared_ptr<NamedMutex>> owned_;
};

thread_local ThreadOwnership this_thread_owns;

// The mutex of that name as this process has it, opened or joined again; null on failure.
std::shared_ptr<NamedMutex> OpenNamedMutex(MutexTable& table, std::string_view name) {
  host::MakeFolders(SyncFolder());
  if (name.empty()) {
    const int fd = OpenUnnamedMutexFile();
    return fd < 0 ? nullptr : std::make_shared<NamedMutex>(fd, std::string());
  }
  if (const auto known = table.by_name.find(name); known != table.by_name.end()) {
    std::shared_ptr<NamedMutex> mutex = known->second;
    if (mutex->handles > 0) return mutex;
    // Owned here with no handle left: the same mutex while it lives on elsewhere.
    if (SetLock(mutex->fd, kOpenLockByte, F_RDLCK, Blocking::kYes) && StillNamedBy(mutex->path, mutex->fd)) {
      return mutex;
    }
    SetLock(mutex->fd, kOpenLockByte, F_UNLCK, Blocking::kNo);
    table.by_name.erase(known);
  }
  const std::string path = SyncFolder() + "/" + FileNameFor(name);
  const int fd = OpenMutexFile(path);
  if (fd < 0) return nullptr;
  auto mutex = std::make_shared<NamedMutex>(fd, path);
  table.by_name.emplace(std::string(name), mutex);
  return mutex;
}

}  // namespace

MutexHandle CreateOrOpenMutex(std::string_view name) {
  MutexTable& table = Table();
  std::lock_guard guard(table.lock);
  std::shared_ptr<NamedMutex> mutex = OpenNamedMutex(table, name);
  if (mutex == nullptr) {
    posix::SetLastErrorFromErrno(errno);
    return MutexHandle();
  }
  ++mutex->handles;
  const std::intptr_t handle = table.next_handle++;
  table.handles.emplace(handle, std::move(mutex));
  posix::SetLastError(0);
  return MutexHandle(handle);
}

namespace {

using Clock = std::chrono::steady_clock;

// How often a bounded wait tries the lock of an owner in another process again: the
// kernel's lock wait has no time-out.
constexpr std::chrono::milliseconds kLockRetryPause{10};

// Takes the lock of the owned byte, waiting for an owner in another process until the
// deadline, or without end when there is none. False with errno EAGAIN when the deadline
// passed first.
bool LockOwnedByte(int fd, const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return SetLock(fd, kOwnedLockByte, F_WRLCK, Blocking::kYes);
  for (;;) {
    if (SetLock(fd, kOwnedLockByte, F_WRLCK, Blocking::kNo)) return true;
    if (errno != EAGAIN && errno != EACCES) return false;
    if (Clock::now() >= *deadline) {
      errno = EAGAIN;
      return false;
    }
    std::this_thread::sleep_for(kLockRetryPause);
  }
}

WaitResult Wait(MutexHandle handle, const std::optional<Clock::time_point>& deadline) {
  MutexTable& table = Table();
  std::unique_lock guard(table.lock);
  const std::shared_ptr<NamedMutex> mutex = FindByHandle(table, handle);
  if (mutex == nullptr) {
    posix::SetLastError(kErrorInvalidHandle);
    return WaitResult::kFailed;
  }
  const std::thread::id me = std::this_thread::get_id();
  if (mutex->owner == me) {
    ++mutex->holds;  // the owner's wait is satisfied at once; it needs its own release
    return WaitResult::kAcquired;
  }
  ++waiting_threads;
  const auto free_here = [&] { return !mutex->taken_here; };
  if (!deadline) {
    mutex->free_here.wait(guard, free_here);
  } else if (!mutex->free_here.wait_until(guard, *deadline, free_here)) {
    --waiting_threads;
    return WaitResult::kTimedOut;
  }
  mutex->taken_here = true;
  guard.unlock();

  // Only now the thread waits for the owner in another process, if any.
  const bool locked = LockOwnedByte(mutex->fd, deadline);
  const bool timed_out = !locked && deadline && errno == EAGAIN;
  --waiting_threads;
  const bool abandoned = locked && StateSaysHeld(mutex->fd);
  const bool marked = locked && WriteState(mutex->fd, kHeldMark);
  const int error = errno;

  guard.lock();
  if (!marked) {
    if (locked) SetLock(mutex->fd, kOwnedLockByte, F_UNLCK, Blocking::kNo);
    mutex->taken_here = false;
    mutex->free_here.notify_one();
    if (timed_out) return WaitResult::kTimedOut;
    posix::SetLastErrorFromErrno(error);
    return WaitResult::kFailed;
  }
  mutex->owner = me;
  mutex->holds = 1;
  this_thread_owns.Add(mutex);
  return abandoned ? WaitResult::kAbandoned : WaitResult::kAcquired;
}

}  // namespace

WaitResult WaitForMutex(MutexHandle handle) { return Wait(handle, std::nullopt); }

WaitResult WaitForMutexAtMost(MutexHandle handle, std::uint32_t milliseconds) {
  return Wait(handle, Clock::now() + std::chrono::milliseconds(milliseconds));
}

int ThreadsWaitingForMutexes() { return waiting_threads; }

bool ReleaseMutex(MutexHandle handle) {
  MutexTable& table = Table();
  std::lock_guard guard(table.lock);
  const std::shared_ptr<NamedMutex> mutex = FindByHandle(table, handle);
  if (mutex == nullptr) {
    posix::SetLastError(kErrorInvalidHandle);
    return false;
  }
  if (mutex->owner != std::this_thread::get_id()) {
    posix::SetLastError(kErrorNotOwner);
    return false;
  }
  if (--mutex->holds > 0) return true;
  LetGo(*mutex, kFreeMark);
  this_thread_owns.Remove(mutex.get());
  return true;
}

void CloseMutex(MutexHandle handle) {
  MutexTable& table = Table();
  std::lock_guard guard(table.lock);
  const auto found = table.handles.find(handle.value());
  if (found == table.handles.end()) return;
  const std::shared_ptr<NamedMutex> mutex = std::move(found->second);
  table.handles.erase(found);
  // Closing gives back no hold: the owner keeps the mutex while it exists.
  if (--mutex->handles == 0) LeaveMutex(table, mutex);
}

}  // namespace qz::platform
