// The kept folder listings behind FindNameIgnoringCase, brought up to date by inotify.
#include "platform/posix/host/folder_listings.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

#include "platform/posix/host/host_calls.h"
#include "platform/posix/parsers/letter_case.h"

namespace qz::platform::posix {

namespace {

// The changes of a folder's names that a listing follows, and the folder's own end.
constexpr std::uint32_t kWatchedEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;
// Listings kept at most; past that the longest unused one goes (with its watch).
constexpr std::size_t kMostListings = 256;

using Identity = std::pair<dev_t, ino_t>;

Identity IdentityOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

struct Listing {
  int watch = -1;
  // The folder's modification time when the names were last known to be complete without
  // a report; nothing after a report, until the next search records the time again.
  std::optional<struct timespec> modified;
  std::unordered_map<std::string, std::set<std::string>> names;  // by lower-case spelling
  std::uint64_t last_used = 0;

  void Add(std::string_view name) { names[LowerAsciiCopy(name)].emplace(name); }
  void Remove(std::string_view name) {
    const auto found = names.find(LowerAsciiCopy(name));
    if (found == names.end()) return;
    found->second.erase(std::string(name));
    if (found->second.empty()) names.erase(found);
  }
  std::optional<std::string> Find(std::string_view name) const {
    const auto found = names.find(LowerAsciiCopy(name));
    if (found == names.end()) return std::nullopt;
    return *found->second.begin();
  }
};

class FolderListings {
 public:
  std::optional<std::string> Find(const std::string& folder, std::string_view name) {
    std::lock_guard guard(mutex_);
    StartAfterFork();
    TakeInReports();
    struct stat info;
    if (!host::Status(folder, info) || !S_ISDIR(info.st_mode)) return std::nullopt;
    Listing* listing = Kept(IdentityOf(info));
    if (listing != nullptr && !listing->modified) listing->modified = info.st_mtim;
    if (listing == nullptr || !SameTime(*listing->modified, info.st_mtim)) {
      listing = ListAnew(folder, info);
      if (listing == nullptr) return FindUnkept(folder, name);
    }
    listing->last_used = ++uses_;
    return listing->Find(name);
  }

 private:
  // A child made by fork shares the parent's report queue: reading it would take the
  // parent's reports away. The child starts with a queue and listings of its own.
  void StartAfterFork() {
    if (owner_ == getpid()) return;
    if (queue_ >= 0) host::Close(queue_);
    listings_.clear();
    by_watch_.clear();
    owner_ = getpid();
    queue_ = host::NewWatchQueue();  // -1 (nothing kept) when the host refuses
  }

  Listing* Kept(const Identity& identity) {
    const auto found = listings_.find(identity);
    return found == listings_.end() ? nullptr : &found->second;
  }

  void Forget(const Identity& identity) {
    const auto found = listings_.find(identity);
    if (found == listings_.end()) return;
    by_watch_.erase(found->second.watch);
    host::RemoveWatch(queue_, found->second.watch);
    listings_.erase(found);
  }

  void ForgetAll() {
    while (!listings_.empty()) Forget(listings_.begin()->first);
  }

  // Applies every report the kernel has queued: after this, each kept listing holds what
  // its folder holds now.
  void TakeInReports() {
    if (queue_ < 0) return;
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = host::ReadSome(queue_, buffer, sizeof(buffer));
      if (got <= 0) return;  // EAGAIN: nothing more queued
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        Apply(*event);
      }
    }
  }

  void Apply(const struct inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {  // reports were lost: nothing kept can be trusted
      ForgetAll();
      return;
    }
    const auto watched = by_watch_.find(event.wd);
    if (watched == by_watch_.end()) return;
    const Identity identity = watched->second;
    if (event.mask & (IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT)) {
      Forget(identity);
      return;
    }
    Listing& listing = listings_.at(identity);
    const std::string_view name(event.name);  // NUL-padded within event.len
    if (event.mask & (IN_CREATE | IN_MOVED_TO)) listing.Add(name);
    if (event.mask & (IN_DELETE | IN_MOVED_FROM)) listing.Remove(name);
    listing.modified.reset();
  }

  // Lists the folder, that `before` described, and keeps the listing; null when the
  // folder cannot be watched (then nothing could keep a listing exact). The watch is set
  // before the names are read, so a change made meanwhile is in the listing, in the
  // reports, or both, and applying a report twice changes nothing. The folder's identity
  // is taken again after the listing: when the path named another folder meanwhile, the
  // watch may be on either, and nothing is kept.
  Listing* ListAnew(const std::string& folder, const struct stat& before) {
    if (queue_ < 0) return nullptr;
    const bool watched_already = [&] {
      const auto kept = listings_.find(IdentityOf(before));
      return kept != listings_.end();
    }();
    const int watch = host::AddWatch(queue_, folder, kWatchedEvents);
    if (watch < 0) return nullptr;
    struct stat after;
    const std::optional<std::vector<std::string>> names = host::FolderNames(folder);
    if (!names || !host::Status(folder, after) || IdentityOf(after) != IdentityOf(before)) {
      if (!watched_already && !by_watch_.contains(watch)) host::RemoveWatch(queue_, watch);
      return nullptr;
    }
    const Identity identity = IdentityOf(after);
    // The kernel keeps one watch per folder: a watch number still filed under another
    // identity belonged to a folder that is gone.
    if (const auto old = by_watch_.find(watch); old != by_watch_.end() && old->second != identity) {
      listings_.erase(old->second);
      by_watch_.erase(old);
    }
    if (!listings_.contains(identity) && listings_.size() >= kMostListings) ForgetLeastUsed();
    Listing& listing = listings_[identity];
    listing.watch = watch;
    by_watch_[watch] = identity;
    listing.names.clear();
    for (const std::string& name : *names) listing.Add(name);
    listing.modified = after.st_mtim;
    return &listing;
  }

  void ForgetLeastUsed() {
    auto oldest = listings_.begin();
    for (auto it = listings_.begin(); it != listings_.end(); ++it) {
      if (it->second.last_used < oldest->second.last_used) oldest = it;
    }
    if (oldest != listings_.end()) Forget(oldest->first);
  }

  static std::optional<std::string> FindUnkept(const std::string& folder, std::string_view name) {
    const std::optional<std::vector<std::string>> names = host::FolderNames(folder);
    if (!names) return std::nullopt;
    Listing once;
    for (const std::string& listed : *names) once.Add(listed);
    return once.Find(name);
  }

  std::mutex mutex_;
  pid_t owner_ = -1;
  int queue_ = -1;
  std::map<Identity, Listing> listings_;
  std::unordered_map<int, Identity> by_watch_;
  std::uint64_t uses_ = 0;
};

FolderListings& Listings() {
  static FolderListings* const listings = new FolderListings;  // threads may outlive exit handlers
  return *listings;
}

}  // namespace

std::optional<std::string> FindNameIgnoringCase(const std::string& folder, std::string_view name) {
  return Listings().Find(folder, name);
}

}  // namespace qz::platform::posix
