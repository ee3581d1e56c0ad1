// The shared queue of change reports and its counted watches (folder_watches.h).
#include "platform/posix/speedups/folder_watches.h"

#include <limits.h>  // NAME_MAX
#include <pthread.h>
#include <sys/inotify.h>

#include <atomic>

#include "platform/posix/host/host_calls.h"
#include "platform/posix/speedups/speedups_switch.h"

namespace qz::platform::posix {

namespace {

// Set in a child made by fork (the handler runs in the child alone), taken in by the
// child's next use of the queue: a flag rather than a process id asked for at every use.
std::atomic<bool> forked{false};

void NoteFork() { forked.store(true, std::memory_order_relaxed); }

// Room for one more report of the longest name: a read that left this much of the
// buffer unused took every report queued at that moment.
constexpr std::size_t kLargestReport = sizeof(struct inotify_event) + NAME_MAX + 1;

}  // namespace

FolderWatches::FolderWatches() { pthread_atfork(nullptr, nullptr, NoteFork); }

std::unique_lock<std::mutex> FolderWatches::Lock() { return std::unique_lock(mutex_); }

void FolderWatches::Listen(Listener listener) { listeners_.push_back(std::move(listener)); }

void FolderWatches::Tell(const ChangeReport& report) {
  for (const Listener& listener : listeners_) listener(report);
}

void FolderWatches::StartQueue() {
  // In a child made by fork the descriptor is the parent's queue: this closes only the
  // child's reference to it.
  if (queue_ >= 0) host::Close(queue_);
  counts_.clear();
  queue_ = host::NewWatchQueue();  // -1 (nothing kept) when the host refuses
  started_ = true;
  Tell(ChangeReport{});
}

bool FolderWatches::TakeInReports() {
  if (!SpeedupsOn()) return false;  // nothing is kept, so there is nothing to keep true
  if (!started_ || forked.exchange(false, std::memory_order_relaxed)) StartQueue();
  if (queue_ < 0) return false;
  alignas(struct inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = host::ReadSome(queue_, buffer, sizeof(buffer));
    if (got <= 0) return true;  // EAGAIN: nothing more queued
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        Tell(ChangeReport{});
        continue;
      }
      // NUL-padded within event->len.
      const std::string_view name = event->len == 0 ? std::string_view() : std::string_view(event->name);
      Tell(ChangeReport{.watch = event->wd, .events = event->mask, .name = name});
      if (event->mask & IN_IGNORED) counts_.erase(event->wd);
    }
    if (sizeof(buffer) - static_cast<std::size_t>(got) >= kLargestReport) return true;
  }
}

int FolderWatches::Add(const std::string& path, std::uint32_t events) {
  if (queue_ < 0) return -1;
  const int watch = host::AddWatch(queue_, path, events | IN_MASK_ADD);
  if (watch >= 0) ++counts_[watch];
  return watch;
}

void FolderWatches::Release(int watch) {
  const auto counted = counts_.find(watch);
  if (counted == counts_.end()) return;
  if (--counted->second > 0) return;
  counts_.erase(counted);
  host::RemoveWatch(queue_, watch);
}

FolderWatches& Watches() {
  static FolderWatches* const watches = new FolderWatches;  // threads may outlive exit handlers
  return *watches;
}

}  // namespace qz::platform::posix
