// The kept copies of profile files (profile_cache.h).
#include "platform/posix/speedups/profile_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/posix/host/host_calls.h"
#include "platform/posix/host/share_modes.h"
#include "platform/posix/host/unique_descriptor.h"
#include "platform/posix/speedups/speedups_switch.h"

namespace qz::platform::posix {

namespace {

// Copies kept at most; past that the longest unused one goes. The updater reads two files.
constexpr std::size_t kMostKeptFiles = 16;

using Identity = std::pair<dev_t, ino_t>;

// What says that a file is unchanged.
struct Stamp {
  off_t size = 0;
  struct timespec modified {};
  bool operator==(const Stamp& other) const {
    return size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

struct KeptFile {
  Stamp stamp;
  // Whether a change within the tick of the stamp could have kept the stamp as it is: the
  // bytes are then compared before the copy is used again.
  bool racy = true;
  std::shared_ptr<const ProfileIndex> index;
  std::uint64_t last_used = 0;
  // Opened for reading without share-mode marks: it keeps nobody out, and the share
  // check of a read is asked through it. Invalid when it could not be had.
  std::shared_ptr<UniqueDescriptor> probe;
};

// A descriptor of the file named `file` that is the one of `identity`, claiming nothing;
// invalid when the name leads elsewhere by now or cannot be opened.
std::shared_ptr<UniqueDescriptor> OpenProbe(host::At file, const Identity& identity) {
  auto probe = std::make_shared<UniqueDescriptor>(host::Open(file, O_RDONLY));
  struct stat info;
  if (probe->valid() && host::OpenStatus(probe->get(), info) && Identity{info.st_dev, info.st_ino} == identity) {
    return probe;
  }
  return std::make_shared<UniqueDescriptor>();
}

// The clock that stamps modification times: the kernel's coarse real-time clock.
struct timespec CoarseNow() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

bool NotBefore(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec >= b.tv_nsec;
}

// Whether a file stamped `modified`, whose bytes were known at `known_at`, could still
// change without a new stamp: when the stamp is of the tick of `known_at` or later. A
// stamp without nanoseconds may come from a file system that keeps whole seconds only.
bool MayChangeUnstamped(const struct timespec& modified, const struct timespec& known_at) {
  if (modified.tv_nsec == 0) return modified.tv_sec >= known_at.tv_sec;
  return NotBefore(modified, known_at);
}

class ProfileCache {
 public:
  std::shared_ptr<const ProfileIndex> Parsed(int fd, host::At file) {
    struct stat info;
    if (!host::OpenStatus(fd, info)) return nullptr;
    const Identity identity{info.st_dev, info.st_ino};
    const Stamp stamp{info.st_size, info.st_mtim};
    std::shared_ptr<const ProfileIndex> kept;
    std::shared_ptr<UniqueDescriptor> probe;
    {
      std::lock_guard guard(mutex_);
      const auto found = files_.find(identity);
      if (found != files_.end()) probe = found->second.probe;
      if (found != files_.end() && found->second.stamp == stamp) {
        found->second.last_used = ++uses_;
        if (!found->second.racy) return found->second.index;
        kept = found->second.index;
      }
    }
    if (probe == nullptr) probe = OpenProbe(file, identity);
    // Read with the lock let go: another thread may use the kept copies meanwhile.
    const struct timespec known_at = CoarseNow();
    std::optional<std::string> text = host::ReadToEnd(fd);
    if (!text) return nullptr;
    std::shared_ptr<const ProfileIndex> index =
        kept != nullptr && kept->text() == *text ? kept : std::make_shared<const ProfileIndex>(std::move(*text));
    Keep(identity, stamp, MayChangeUnstamped(stamp.modified, known_at), index, std::move(probe));
    return index;
  }

  KeptProfileRead ReadKept(const struct stat& status) {
    if (!S_ISREG(status.st_mode)) return {};
    std::lock_guard guard(mutex_);
    const auto found = files_.find(Identity{status.st_dev, status.st_ino});
    if (found == files_.end()) return {};
    KeptFile& kept = found->second;
    if (kept.racy || !(kept.stamp == Stamp{status.st_size, status.st_mtim}) || kept.probe == nullptr ||
        !kept.probe->valid()) {
      return {};
    }
    kept.last_used = ++uses_;
    // The open that a read makes: for reading, sharing reading and writing.
    if (!ShareModesAllow(kept.probe->get(), {.read = true}, {.read = true, .write = true})) {
      return {.outcome = KeptProfileRead::Outcome::kDenied, .index = nullptr};
    }
    return {.outcome = KeptProfileRead::Outcome::kRead, .index = kept.index};
  }

  // Another process may have written between our write and the status taken here, so
  // the stamp may be of its bytes: the copy is compared with the file at its next use.
  void KeepWritten(int fd, std::string text) {
    struct stat info;
    if (!host::OpenStatus(fd, info)) return;
    Keep({info.st_dev, info.st_ino}, Stamp{info.st_size, info.st_mtim}, /*racy=*/true,
         std::make_shared<const ProfileIndex>(std::move(text)), nullptr);
  }

 private:
  // A copy of a file whose identity is kept already keeps that copy's probe, unless one
  // is given.
  void Keep(const Identity& identity, const Stamp& stamp, bool racy, std::shared_ptr<const ProfileIndex> index,
            std::shared_ptr<UniqueDescriptor> probe) {
    std::lock_guard guard(mutex_);
    const auto found = files_.find(identity);
    if (found == files_.end() && files_.size() >= kMostKeptFiles) ForgetLeastUsed();
    if (probe == nullptr && found != files_.end()) probe = found->second.probe;
    files_[identity] = KeptFile{stamp, racy, std::move(index), ++uses_, std::move(probe)};
  }

  void ForgetLeastUsed() {
    auto oldest = files_.begin();
    for (auto it = files_.begin(); it != files_.end(); ++it) {
      if (it->second.last_used < oldest->second.last_used) oldest = it;
    }
    if (oldest != files_.end()) files_.erase(oldest);
  }

  std::mutex mutex_;
  std::map<Identity, KeptFile> files_;
  std::uint64_t uses_ = 0;
};

ProfileCache& Cache() {
  static ProfileCache* const cache = new ProfileCache;  // threads may outlive exit handlers
  return *cache;
}

}  // namespace

std::shared_ptr<const ProfileIndex> ParsedProfileFile(int fd, host::At file) {
  if (!SpeedupsOn()) {
    std::optional<std::string> text = host::ReadToEnd(fd);
    return text ? std::make_shared<const ProfileIndex>(std::move(*text)) : nullptr;
  }
  return Cache().Parsed(fd, file);
}

KeptProfileRead ReadKeptProfileFile(const struct stat& status) {
  if (!SpeedupsOn()) return {};
  return Cache().ReadKept(status);
}

void KeepWrittenProfileFile(int fd, std::string text) {
  if (SpeedupsOn()) Cache().KeepWritten(fd, std::move(text));
}

}  // namespace qz::platform::posix
