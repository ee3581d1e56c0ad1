// The kept folder listings behind FindNameIgnoringCase, brought up to date by the shared
// change reports (folder_watches.h).
#include "platform/posix/speedups/folder_listings.h"

#include <limits.h>  // NAME_MAX
#include <sys/inotify.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "platform/posix/speedups/folder_watches.h"
#include "platform/posix/speedups/speedups_switch.h"
#include "platform/posix/host/host_calls.h"
#include "format/ascii.h"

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

// The name found in a listing made for this search alone, kept by nobody.
std::optional<std::string> FindUnkept(const std::string& folder, std::string_view name) {
  const std::optional<std::vector<std::string>> names = host::FolderNames(folder);
  if (!names) return std::nullopt;
  Listing once;
  for (const std::string& listed : *names) once.Add(listed);
  return once.Find(name);
}

class FolderListings {
 public:
  FolderListings() {
    Watches().Listen([this](const ChangeReport& report) { Apply(report); });
  }

  bool Lacks(const HeldFolder& held, std::string_view name) {
    // Where the host would refuse the look (a folder that may not be searched, a name too
    // long) it says so itself.
    if (!held.reports_every_change() || !held.searchable() || name.size() > NAME_MAX) return false;
    Listing* listing = Kept(held.identity());
    if (listing == nullptr) return false;
    listing->last_used = ++uses_;
    return !listing->Find(name);
  }

  std::optional<std::string> Find(const std::string& folder, std::string_view name, const HeldFolder* held) {
    // The reports alone keep such a listing exact: the folder's time need not be asked.
    if (held != nullptr && held->reports_every_change()) {
      if (Listing* listing = Kept(held->identity())) {
        listing->last_used = ++uses_;
        return listing->Find(name);
      }
    }
    struct stat info;
    const bool found = held != nullptr ? host::OpenStatus(held->descriptor(), info) : host::Status(folder, info);
    if (!found || !S_ISDIR(info.st_mode)) return std::nullopt;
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
  Listing* Kept(const Identity& identity) {
    const auto found = listings_.find(identity);
    return found == listings_.end() ? nullptr : &found->second;
  }

  void Forget(const Identity& identity) {
    const auto found = listings_.find(identity);
    if (found == listings_.end()) return;
    by_watch_.erase(found->second.watch);
    Watches().Release(found->second.watch);
    listings_.erase(found);
  }

  // Brings the kept listings up to date with one report: afterwards each kept listing
  // holds what its folder holds now.
  void Apply(const ChangeReport& report) {
    if (report.watch == ChangeReport::kAllWatches) {  // reports were lost: nothing kept can be trusted
      while (!listings_.empty()) Forget(listings_.begin()->first);
      return;
    }
    const auto watched = by_watch_.find(report.watch);
    if (watched == by_watch_.end()) return;
    const Identity identity = watched->second;
    if (report.events & (IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT)) {
      Forget(identity);
      return;
    }
    // The shared watch may carry events that another keeper asked for.
    if ((report.events & kWatchedEvents) == 0 || report.name.empty()) return;
    Listing& listing = listings_.at(identity);
    if (report.events & (IN_CREATE | IN_MOVED_TO)) listing.Add(report.name);
    if (report.events & (IN_DELETE | IN_MOVED_FROM)) listing.Remove(report.name);
    listing.modified.reset();
  }

  // Lists the folder, that `before` described, and keeps the listing; null when the
  // folder cannot be watched (then nothing could keep a listing exact). The watch is set
  // before the names are read, so a change made meanwhile is in the listing, in the
  // reports, or both, and applying a report twice changes nothing. The folder's identity
  // is taken again after the listing: when the path named another folder meanwhile, the
  // watch may be on either, and nothing is kept.
  Listing* ListAnew(const std::string& folder, const struct stat& before) {
    const bool watched_already = Kept(IdentityOf(before)) != nullptr;
    const int watch = Watches().Add(folder, kWatchedEvents);
    if (watch < 0) return nullptr;
    struct stat after;
    const std::optional<std::vector<std::string>> names = host::FolderNames(folder);
    if (!names || !host::Status(folder, after) || IdentityOf(after) != IdentityOf(before)) {
      Watches().Release(watch);
      return nullptr;
    }
    const Identity identity = IdentityOf(after);
    // The kernel keeps one watch per folder: a watch number still filed under another
    // identity belonged to a folder that is gone.
    // Its count passes to this listing.
    const auto old = by_watch_.find(watch);
    if (old != by_watch_.end() && old->second != identity) {
      listings_.erase(old->second);
      by_watch_.erase(old);
      Watches().Release(watch);
    } else if (watched_already) {
      Watches().Release(watch);  // the listing holds its watch already
    } else if (listings_.size() >= kMostListings) {
      ForgetLeastUsed();
    }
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

  std::map<Identity, Listing> listings_;
  std::unordered_map<int, Identity> by_watch_;
  std::uint64_t uses_ = 0;
};

FolderListings& Listings() {
  static FolderListings* const listings = new FolderListings;  // threads may outlive exit handlers
  return *listings;
}

}  // namespace

std::optional<std::string> FindNameIgnoringCase(const std::string& folder, std::string_view name,
                                                const HeldFolder* held) {
  if (!SpeedupsOn()) return FindUnkept(folder, name);
  return Listings().Find(folder, name, held);
}

bool KeptListingLacksName(const HeldFolder& held, std::string_view name) {
  return SpeedupsOn() && Listings().Lacks(held, name);
}

}  // namespace qz::platform::posix
