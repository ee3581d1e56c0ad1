// Implements the posix backend's one queue of the kernel's change reports (inotify), which
// the kept folder listings and the kept folder descriptors share: each keeps something
// the host could change under it, and each is told of every change before it is used.
//
// The kernel keeps one watch per folder and queue, so the watches are counted: a folder
// stays watched (for every event any keeper asked for) while one keeper still needs it.
// A child made by fork shares its parent's queue; reading it would take the parent's
// reports away, so the child starts a queue of its own and tells every keeper that
// nothing it kept can be trusted.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qz::platform::posix {

// One report: an event of a watched folder, about the folder itself (no name) or about a
// name in it. A report on kAllWatches means reports were lost: nothing kept is exact.
struct ChangeReport {
  static constexpr int kAllWatches = -1;
  int watch = kAllWatches;
  std::uint32_t events = 0;
  std::string_view name;
};

class FolderWatches {
 public:
  using Listener = std::function<void(const ChangeReport&)>;

  FolderWatches();

  // The lock that every keeper holds while it uses the calls below and its own state;
  // listeners run with it held.
  std::unique_lock<std::mutex> Lock();

  // Adds a keeper's listener, which is given every report.
  void Listen(Listener listener);

  // Gives the listeners every report the kernel has queued: afterwards each keeper can
  // know what its folders hold now. False when there is no queue (nothing can be kept),
  // as with the speed-ups off (speedups_switch.h), when no queue is ever started.
  bool TakeInReports();

  // Watches the folder at `path` for `events`, on top of what it is watched for already.
  // The watch number, or -1 when the folder cannot be watched.
  int Add(const std::string& path, std::uint32_t events);

  // A keeper no longer needs the watch; the last one ends it. A watch that the kernel
  // has ended (its folder is gone, reported as IN_IGNORED) is already forgotten.
  void Release(int watch);

 private:
  void StartQueue();
  void Tell(const ChangeReport& report);

  std::mutex mutex_;
  int queue_ = -1;
  bool started_ = false;
  std::vector<Listener> listeners_;
  // How many keepers need each watch.
  std::unordered_map<int, int> counts_;
};

// The process's one set of watches.
FolderWatches& Watches();

}  // namespace qz::platform::posix
