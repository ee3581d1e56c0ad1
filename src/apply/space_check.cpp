#include "apply/space_check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "apply/delta_patch.h"
#include "apply/expand.h"
#include "apply/manifest_entries.h"
#include "common/held_files.h"
#include "common/product.h"
#include "common/text.h"
#include "platform/scoped_file.h"

namespace qz {

namespace pf = qz::platform;

namespace {

// A journal line: its tag, the destination, the line end.
constexpr std::uint64_t kJournalLineOverhead = 16;
// What a new name costs its volume besides the file's own units: NTFS gives every file a
// record of 1 KB, more than a folder entry takes on the posix file systems.
constexpr std::uint64_t kFolderEntryBytes = 1024;

std::uint64_t RoundUp(std::uint64_t bytes, std::uint64_t unit) { return (bytes + unit - 1) / unit * unit; }

std::uint64_t FileSizeOf(const std::string& path) {
  // Only its size is asked for: the close tells nothing.
  const pf::ScopedFile file(OpenFileWaitingOutHolds(path, pf::OpenMode::kReadExclusiveExisting));
  if (!file.valid()) return 0;
  return pf::FileSize(file.get());
}

std::string FolderOf(const std::string& path) {
  const std::size_t last = path.rfind('\\');
  return last == std::string::npos ? path : path.substr(0, last);
}

// The bytes needed, gathered folder by folder and then added up volume by volume.
class SpaceNeeds {
 public:
  // One file the walk makes in the folder.
  void Add(const std::string& folder, std::uint64_t bytes) { by_folder_[folder].push_back(bytes); }

  std::optional<SpaceShortage> FirstShortage(const FreeSpaceReader& free_space) const {
    std::map<std::string, SpaceShortage> volumes;
    for (const auto& [folder, files] : by_folder_) {
      // A folder whose volume cannot be asked is one the walk cannot write to either:
      // its entries fail on their own.
      const std::optional<pf::VolumeSpace> space = free_space(folder);
      if (!space) continue;
      SpaceShortage& volume = volumes[space->volume];
      volume.volume = space->volume;
      volume.free = space->free_bytes;
      // Every file takes whole units of the volume, and a folder entry.
      const std::uint64_t unit = std::max<std::uint64_t>(space->allocation_unit, 1);
      for (const std::uint64_t bytes : files) volume.needed += RoundUp(bytes, unit) + kFolderEntryBytes;
    }
    for (const auto& [name, volume] : volumes) {
      if (volume.needed > volume.free) return volume;
    }
    return std::nullopt;
  }

 private:
  std::map<std::string, std::vector<std::uint64_t>> by_folder_;
};

}  // namespace

std::optional<SpaceShortage> FindSpaceShortage(const WalkContext& walk, const ManifestPlan& plan,
                                               const FreeSpaceReader& free_space) {
  SpaceNeeds needs;
  const std::string& application = walk.folders.application;
  const std::string main_executable = MainExecutablePath(application);
  // The journal is one file, which grows by a line per destination and one more per patch.
  std::uint64_t journal = 0;
  for (const ManifestEntry& e : plan.entries) {
    if (!IsFileAction(e.action) || e.dest_refused) continue;  // it writes nothing
    const std::string destination = JoinWalkPath(e.folder, e.dest);
    const std::string target_folder = FolderOf(destination);
    journal += destination.size() + kJournalLineOverhead;
    if (walk.backup_enabled) needs.Add(walk.folders.backup, FileSizeOf(destination));
    if (e.action == kActionDelete) continue;  // its original is only renamed
    if (e.action == kActionPatch) journal += destination.size() + kJournalLineOverhead;  // its patch line
    // What the walk expands is the embedded chunk; an entry whose chunk this run did not
    // stage fails without writing.
    const std::optional<std::span<const std::uint8_t>> chunk = walk.staged.Find(e.chunk_path);
    if (!chunk) continue;
    needs.Add(target_folder, ExpandedSize(*chunk));
    if (e.action == kActionPatch) {
      const std::optional<std::vector<std::uint8_t>> patch = ExpandIntoMemory(e.chunk_path);
      if (patch) needs.Add(target_folder, PatchOutputSize(*patch).value_or(0));
    }
  }
  // The stamping (and a patch of the main executable) keeps a copy of its original.
  needs.Add(application, FileSizeOf(main_executable));
  needs.Add(application, journal + main_executable.size() + kJournalLineOverhead);
  return needs.FirstShortage(free_space);
}

}  // namespace qz
