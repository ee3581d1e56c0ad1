// The threads that close deleted files' last descriptors (deleted_files.h).
#include "platform/posix/speedups/deleted_files.h"

#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/posix/host/host_calls.h"
#include "platform/posix/speedups/speedups_switch.h"

namespace qz::platform::posix {

namespace {

// Closing threads: a device that frees blocks slowly frees them for several files at once.
constexpr int kClosers = 8;
// Descriptors waiting at most; past that the caller closes its own.
constexpr std::size_t kMostWaiting = 1024;

// Set in a child made by fork, which has none of its parent's threads: it closes at once.
std::atomic<bool> in_forked_child{false};

void NoteFork() { in_forked_child.store(true, std::memory_order_relaxed); }

class Closers {
 public:
  Closers() { pthread_atfork(nullptr, nullptr, NoteFork); }

  // False when the descriptor is not taken (the caller closes it).
  bool Take(int fd) {
    if (in_forked_child.load(std::memory_order_relaxed)) return false;
    {
      std::lock_guard guard(mutex_);
      if (waiting_.size() >= kMostWaiting) return false;
      if (!started_) Start();
      waiting_.push_back(fd);
    }
    // Told with the lock let go, so that the closer woken does not wait for it at once.
    ready_.notify_one();
    return true;
  }

  void Finish() {
    if (in_forked_child.load(std::memory_order_relaxed)) return;
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return waiting_.empty() && closing_ == 0; });
  }

 private:
  void Start() {
    started_ = true;
    for (int i = 0; i < kClosers; ++i) std::thread([this] { Run(); }).detach();
  }

  // The lock is taken once per descriptor: the count of closes under way goes down in
  // the same hold that looks for the next descriptor.
  [[noreturn]] void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return !waiting_.empty(); });
      const int fd = waiting_.front();
      waiting_.pop_front();
      ++closing_;
      lock.unlock();
      host::Close(fd);
      lock.lock();
      if (--closing_ == 0 && waiting_.empty()) finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable finished_;
  std::deque<int> waiting_;
  int closing_ = 0;
  bool started_ = false;
};

Closers& TheClosers() {
  static Closers* const closers = new Closers;  // its threads outlive exit handlers
  return *closers;
}

}  // namespace

void FinishDeletions() {
  if (SpeedupsOn()) TheClosers().Finish();
}

void CloseAfterDeletion(int fd) {
  if (!SpeedupsOn()) {
    host::Close(fd);
    return;
  }
  struct stat info;
  const bool nameless = host::OpenStatus(fd, info) && info.st_nlink == 0;
  if (!nameless || !TheClosers().Take(fd)) host::Close(fd);
}

}  // namespace qz::platform::posix
