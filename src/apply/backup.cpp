#include "apply/backup.h"

#include <cstdio>

#include "apply/backup_list.h"
#include "apply/discard_file.h"
#include "common/held_files.h"
#include "common/update_log.h"
#include "common/product.h"
#include "common/text.h"
#include "format/manifest_format.h"
#include "format/windows_path.h"
#include "platform/files.h"

namespace qz {

namespace pf = qz::platform;

namespace {
// Room for the log path and the file line; the worker's build line has more.
constexpr std::size_t kLineBufferSize = 2048;
constexpr std::size_t kBuildLineBufferSize = 3000;
constexpr std::size_t kCopyPathBufferSize = 1024;

std::string LogPath(std::string_view backup_folder) {
  return std::string(backup_folder) + std::string(kUpdateLogName);
}

// The usual copy name: Dest less everything up to its first "\", or all of it when it has
// none, as far as it fits the copy path's room (empty when none is left).
std::string UsualCopyName(std::string_view backup_folder, std::string_view dest) {
  const std::size_t first_separator = dest.find('\\');
  const std::string_view copy_name =
      first_separator == std::string_view::npos ? dest : dest.substr(first_separator + 1);
  const std::string path = CutToBuffer(std::string(backup_folder) + std::string(copy_name), kCopyPathBufferSize);
  return path.size() > backup_folder.size() ? path.substr(backup_folder.size()) : std::string();
}

// Whether nothing stands at `name` in the backup folder, and nothing but plain folders on
// its way there.
bool FreeInBackupFolder(std::string_view backup_folder, std::string_view name) {
  for (std::size_t separator = name.find('\\'); separator != std::string_view::npos;
       separator = name.find('\\', separator + 1)) {
    const pf::NameKind kind =
        pf::KindOfName(std::string(backup_folder) + std::string(name.substr(0, separator)));
    if (kind == pf::NameKind::kNothing) return true;  // nothing can stand below it
    if (kind != pf::NameKind::kPlainFolder) return false;
  }
  return pf::KindOfName(std::string(backup_folder) + std::string(name)) == pf::NameKind::kNothing;
}

// Copies the destination to `name` in the backup folder, making the folders on its way.
bool MakeCopy(std::string_view backup_folder, std::string_view name, std::string_view destination_path) {
  // A copy name with folders ("\Sub\F.flt" gives "Sub\F.flt", a diverted copy
  // "Core\Sub\F.flt") needs them in the backup folder too: without them the original would
  // have no backup.
  for (std::size_t separator = name.find('\\'); separator != std::string_view::npos;
       separator = name.find('\\', separator + 1)) {
    if (separator == 0) continue;
    const std::string folder = std::string(backup_folder) + std::string(name.substr(0, separator));
    const pf::NameKind kind = pf::KindOfName(folder);
    if (kind == pf::NameKind::kPlainFolder) continue;
    // A link or a reparse point there would take the copy where it leads.
    if (kind != pf::NameKind::kNothing) return false;
    ListBackupName(backup_folder, name.substr(0, separator + 1));
    // One that cannot be made fails the copy below.
    static_cast<void>(pf::CreateFolder(folder));
  }
  // Listed before it is made, so that the next backed-up run removes it whatever happens.
  ListBackupName(backup_folder, name);
  // Whatever is at the name goes, whatever its attributes (something the last run's
  // preparation could not remove), a link itself and never what it names.
  const std::string copy_path = std::string(backup_folder) + std::string(name);
  if (!DiscardFile(copy_path)) return false;
  return CopyFileWaitingOutHolds(destination_path, copy_path, /*overwrite=*/false);
}

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}
}  // namespace

std::string FormatLogTimestamp(const pf::LocalTime& time) {
  return TwoDigits(time.month) + "/" + TwoDigits(time.day) + "/" + TwoDigits(time.year % 100) +
         " " + TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" +
         TwoDigits(time.second);
}

BackupCopies::BackupCopies(std::string_view backup_folder)
    : backup_folder_(backup_folder),
      // The update log and the list are the backup folder's own files: no copy takes their
      // place, nor makes a folder of them.
      files_{WindowsPathKey(kUpdateLogName), WindowsPathKey(kBackupListName)} {}

bool BackupCopies::Taken(std::string_view name) const {
  const std::string key = WindowsPathKey(name);
  if (files_.contains(key) || folders_.contains(key)) return true;
  for (std::size_t separator = key.find('\\'); separator != std::string::npos;
       separator = key.find('\\', separator + 1)) {
    if (files_.contains(key.substr(0, separator))) return true;
  }
  return false;
}

void BackupCopies::Take(std::string_view name) {
  const std::string key = WindowsPathKey(name);
  files_.insert(key);
  for (std::size_t separator = key.find('\\'); separator != std::string::npos;
       separator = key.find('\\', separator + 1)) {
    if (separator > 0) folders_.insert(key.substr(0, separator));
  }
}

std::optional<std::string> BackupCopies::DivertedName(std::string_view section,
                                                      std::string_view dest) const {
  // The whole Dest, less the one leading "\" it may have.
  const std::string_view whole = dest.starts_with('\\') ? dest.substr(1) : dest;
  for (unsigned number = 1;; ++number) {
    std::string name(section);
    if (number > 1) name += " " + std::to_string(number);
    name += "\\" + std::string(whole);
    // Never cut: a cut name could be any other copy's.
    if (backup_folder_.size() + name.size() >= kCopyPathBufferSize) return std::nullopt;
    if (!Taken(name) && FreeInBackupFolder(backup_folder_, name)) return name;
  }
}

bool BackupCopies::BackupFile(std::string_view destination_path, std::string_view section,
                              std::string_view dest) {
  // The line is written before the copy is tried, whatever the copy's outcome.
  const std::string log_path = CutToBuffer(LogPath(backup_folder_), kLineBufferSize);
  const auto log_line = [&](std::string_view where) {
    AppendLogLine(log_path, CutToBuffer("File:" + std::string(dest) + " on " +
                                            FormatLogTimestamp(pf::CurrentLocalTime()) +
                                            std::string(where) + "\r\n",
                                        kLineBufferSize));
  };

  const std::string destination_key = WindowsPathKey(destination_path);
  if (const auto earlier = backed_up_.find(destination_key); earlier != backed_up_.end()) {
    log_line(earlier->second);
    return true;
  }
  if (!pf::PathExists(destination_path)) {
    // Nothing to copy: the update brings the file. A later entry of the same destination
    // finds the update's file there, which is no original.
    log_line("");
    backed_up_.emplace(destination_key, "");
    return true;
  }

  std::string name = UsualCopyName(backup_folder_, dest);
  std::string where;
  if (!name.empty() && Taken(name)) {
    const std::optional<std::string> diverted = DivertedName(section, dest);
    if (!diverted) {
      log_line("");
      return false;
    }
    name = *diverted;
    where = " as " + name;
  }
  log_line(where);
  if (name.empty()) return false;  // no room for a name in the copy path
  Take(name);
  if (!MakeCopy(backup_folder_, name, destination_path)) return false;
  backed_up_.emplace(destination_key, where);
  return true;
}

void AppendBuildLine(std::string_view backup_folder, int version) {
  AppendLogLine(CutToBuffer(LogPath(backup_folder), kBuildLineBufferSize),
                CutToBuffer("Build:" + std::to_string(version) + "\r\n", kBuildLineBufferSize));
}

}  // namespace qz
