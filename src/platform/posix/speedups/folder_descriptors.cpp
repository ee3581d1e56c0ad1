// The kept folder descriptors and the watches that keep them true (folder_descriptors.h).
#include "platform/posix/speedups/folder_descriptors.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/posix/speedups/folder_watches.h"
#include "platform/posix/speedups/speedups_switch.h"
#include "platform/posix/host/host_calls.h"
#include "platform/posix/host/unique_descriptor.h"

namespace qz::platform::posix {

namespace {

// What ends a step of a kept path: its name changing in its folder (reported with the
// name), or the folder itself going or changing its attributes (reported without one).
constexpr std::uint32_t kStepEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                      IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t kFolderEnds = IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;
// Descriptors kept at most; past that the longest unused one goes (with its watches).
constexpr std::size_t kMostKept = 64;
// Links followed on one path at most, as the kernel allows.
constexpr int kMostLinks = 40;

// Whether the kernel reports every change made in folders of this file system, by any
// process: local file systems do; one shared over a network does not report a change
// made by another machine, and a path through it is not kept.
bool ReportsEveryChange(int folder) {
  constexpr long kLocalKinds[] = {
      0xEF53,      // ext2, ext3, ext4
      0x58465342,  // xfs
      0x9123683E,  // btrfs
      0x01021994,  // tmpfs
      0xF2F52010,  // f2fs
      0x794C7630,  // overlayfs
  };
  const std::optional<long> kind = host::FileSystemKind(folder);
  return kind && std::find(std::begin(kLocalKinds), std::end(kLocalKinds), *kind) != std::end(kLocalKinds);
}

// One name on the way to a kept folder: the watch of the folder that holds it.
struct Step {
  int watch;
  std::string name;
};

struct Kept {
  std::shared_ptr<const HeldFolder> folder;
  std::vector<Step> steps;
  std::uint64_t last_used = 0;
};

// The names of a host path (or of a link's target) in order, "." dropped.
void PushNamesFront(std::deque<std::string>& pending, std::string_view path) {
  std::vector<std::string> names;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    if (!name.empty() && name != ".") names.emplace_back(name);
    start = end + 1;
  }
  pending.insert(pending.begin(), names.begin(), names.end());
}

int OpenRoot() { return host::Open(host::At{AT_FDCWD, "/"}, O_PATH | O_DIRECTORY); }

class FolderDescriptors {
 public:
  FolderDescriptors() {
    Watches().Listen([this](const ChangeReport& report) { Apply(report); });
  }

  std::shared_ptr<const HeldFolder> Find(const std::string& path) {
    if (const auto found = kept_.find(path); found != kept_.end()) {
      found->second.last_used = ++uses_;
      return found->second.folder;
    }
    if (path.empty() || path.front() != '/') return nullptr;
    Kept kept;
    UniqueDescriptor descriptor(Resolve(path, kept.steps));
    struct stat info;
    if (!descriptor.valid() || !host::OpenStatus(descriptor.get(), info)) {
      for (const Step& step : kept.steps) Watches().Release(step.watch);
      return nullptr;
    }
    const bool reports = ReportsEveryChange(descriptor.get());
    // Walking "." in the folder needs the very permission a lookup of a name there needs.
    struct stat itself;
    const bool searchable = host::LinkStatus(host::At{descriptor.get(), "."}, itself);
    kept.folder = std::make_shared<const HeldFolder>(
        descriptor.release(), HeldFolder::Identity{info.st_dev, info.st_ino}, reports, searchable);
    kept.last_used = ++uses_;
    if (kept_.size() >= kMostKept) ForgetLeastUsed();
    for (const Step& step : kept.steps) by_watch_[step.watch].push_back(path);
    return kept_.emplace(path, std::move(kept)).first->second.folder;
  }

 private:
  // Walks the path name by name from the root, watching each folder before it looks up
  // the name in it, so that a change made after the look is reported. The descriptor of
  // the folder the path leads to, or -1; `steps` gets the watches taken either way.
  static int Resolve(const std::string& path, std::vector<Step>& steps) {
    UniqueDescriptor current(OpenRoot());
    std::deque<std::string> pending;
    PushNamesFront(pending, path);
    int links = 0;
    while (current.valid() && !pending.empty()) {
      const std::string name = std::move(pending.front());
      pending.pop_front();
      if (name == "..") {
        // The parent of a folder reached through a watched name changes only with it.
        current.reset(host::Open(host::At{current.get(), ".."}, O_PATH | O_DIRECTORY));
        continue;
      }
      const int watch = Watches().Add("/proc/self/fd/" + std::to_string(current.get()), kStepEvents);
      if (watch < 0) return -1;
      steps.push_back({watch, name});
      if (!ReportsEveryChange(current.get())) return -1;
      const host::At at{current.get(), name.c_str()};
      struct stat info;
      if (!host::LinkStatus(at, info)) return -1;
      if (S_ISLNK(info.st_mode)) {
        const std::optional<std::string> target = host::LinkTarget(at);
        if (!target || target->empty() || ++links > kMostLinks) return -1;
        if (target->front() == '/') current.reset(OpenRoot());
        PushNamesFront(pending, *target);
        continue;
      }
      if (!S_ISDIR(info.st_mode)) return -1;
      current.reset(host::Open(at, O_PATH | O_DIRECTORY | O_NOFOLLOW));
    }
    return current.release();
  }

  void Apply(const ChangeReport& report) {
    if (report.watch == ChangeReport::kAllWatches) {  // reports were lost: nothing kept can be trusted
      while (!kept_.empty()) Forget(kept_.begin()->first);
      return;
    }
    const auto dependents = by_watch_.find(report.watch);
    if (dependents == by_watch_.end()) return;
    const bool folder_ends = report.name.empty() && (report.events & kFolderEnds) != 0;
    std::vector<std::string> ended;
    for (const std::string& path : dependents->second) {
      for (const Step& step : kept_.at(path).steps) {
        if (step.watch == report.watch && (folder_ends || step.name == report.name)) {
          ended.push_back(path);
          break;
        }
      }
    }
    for (const std::string& path : ended) Forget(path);
  }

  void Forget(const std::string& path) {
    const auto found = kept_.find(path);
    if (found == kept_.end()) return;
    for (const Step& step : found->second.steps) {
      if (const auto dependents = by_watch_.find(step.watch); dependents != by_watch_.end()) {
        std::erase(dependents->second, path);
        if (dependents->second.empty()) by_watch_.erase(dependents);
      }
      Watches().Release(step.watch);
    }
    kept_.erase(found);
  }

  void ForgetLeastUsed() {
    auto oldest = kept_.begin();
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->second.last_used < oldest->second.last_used) oldest = it;
    }
    if (oldest != kept_.end()) Forget(std::string(oldest->first));
  }

  std::unordered_map<std::string, Kept> kept_;
  // The kept paths that go through each watched folder (a path once per step there).
  std::unordered_map<int, std::vector<std::string>> by_watch_;
  std::uint64_t uses_ = 0;
};

FolderDescriptors& Descriptors() {
  static FolderDescriptors* const descriptors = new FolderDescriptors;  // threads may outlive exit handlers
  return *descriptors;
}

}  // namespace

HeldFolder::~HeldFolder() { host::Close(descriptor_); }

std::shared_ptr<const HeldFolder> KeptFolder(const std::string& folder) {
  if (!SpeedupsOn()) return nullptr;
  return Descriptors().Find(folder);
}

}  // namespace qz::platform::posix
