// The threads that close deleted files' last descriptors (deleted_files.h).
#include "platform/posix/speedups/deleted_files.h"

#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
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
// Descriptors let gather before a closer is woken for them, and the longest they wait for
// company: a wake-up per deleted file cost a third of a large update's time beyond the
// file work itself, and a few files' blocks freed a few milliseconds later cost nothing.
constexpr std::size_t kEnoughToWake = 8;
constexpr auto kLongestGathering = std::chrono::milliseconds(10);

// Set in a child made by fork, which has none of its parent's threads: it closes at once.
std::atomic<bool> in_forked_child{false};

void NoteFork() { in_forked_child.store(true, std::memory_order_relaxed); }

class Closers {
 public:
  Closers() { pthread_atfork(nullptr, nullptr, NoteFork); }

  // False when the descriptor is not taken (the caller closes it).
  bool Take(int fd) {
    if (in_forked_child.load(std::memory_order_relaxed)) return false;
    bool wake;
    {
      std::lock_guard guard(mutex_);
      if (waiting_.size() >= kMostWaiting) return false;
      if (!started_) Start();
      waiting_.push_back(fd);
      // The first one starts a gathering; enough of them end it at once.
      wake = waiting_.size() == 1 || waiting_.size() >= kEnoughToWake;
    }
    // Told with the lock let go, so that the closer woken does not wait for it at once.
    if (wake) ready_.notify_one();
    return true;
  }

  void Finish() {
    if (in_forked_child.load(std::memory_order_relaxed)) return;
    std::unique_lock lock(mutex_);
    ++finishing_;
    ready_.notify_all();  // nothing gathers while someone waits for the closes
    finished_.wait(lock, [this] { return waiting_.empty() && closing_ == 0; });
    --finishing_;
  }

 private:
  void Start() {
    started_ = true;
    for (int i = 0; i < kClosers; ++i) std::thread([this] { Run(); }).detach();
  }

  // A closer woken for a first descriptor lets more gather for a moment, then closes
  // every one waiting. The lock is taken once per descriptor: the count of closes under
  // way goes down in the same hold that looks for the next descriptor.
  [[noreturn]] void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return !waiting_.empty(); });
      ready_.wait_for(lock, kLongestGathering,
                      [this] { return waiting_.size() >= kEnoughToWake || finishing_ > 0 || waiting_.empty(); });
      while (!waiting_.empty()) {
        const int fd = waiting_.front();
        waiting_.pop_front();
        ++closing_;
        lock.unlock();
        host::Close(fd);
        lock.lock();
        --closing_;
      }
      if (closing_ == 0) finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable finished_;
  std::deque<int> waiting_;
  int closing_ = 0;
  int finishing_ = 0;  // callers waiting in Finish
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
