#include "apply/backup.h"

#include <cstdio>

#include "apply/backup_list.h"
#include "apply/discard_file.h"
#include "apply/update_log.h"
#include "common/product.h"
#include "common/text.h"
#include "format/manifest_format.h"
#include "platform/files.h"
#include "platform/profile.h"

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

bool BackupFile(std::string_view backup_folder, std::string_view destination_path,
                std::string_view dest) {
  const std::size_t first_separator = dest.find('\\');
  const std::string_view copy_name =
      first_separator == std::string_view::npos ? dest : dest.substr(first_separator + 1);

  // The line is written before the copy is tried, whatever the copy's outcome.
  const std::string log_path = CutToBuffer(LogPath(backup_folder), kLineBufferSize);
  const std::string line = CutToBuffer(
      "File:" + std::string(dest) + " on " + FormatLogTimestamp(pf::CurrentLocalTime()) + "\r\n",
      kLineBufferSize);
  AppendLogLine(log_path, line);

  const std::string copy_path =
      CutToBuffer(std::string(backup_folder) + std::string(copy_name), kCopyPathBufferSize);
  if (!pf::PathExists(destination_path)) return true;
  // A copy name that keeps folders of the Dest ("\Sub\F.flt" gives "Sub\F.flt") needs them
  // in the backup folder too: without them the original would have no backup.
  for (std::size_t separator = copy_name.find('\\'); separator != std::string_view::npos;
       separator = copy_name.find('\\', separator + 1)) {
    if (separator > 0) {
      const std::string folder = std::string(backup_folder) + std::string(copy_name.substr(0, separator));
      const pf::NameKind kind = pf::KindOfName(folder);
      if (kind == pf::NameKind::kPlainFolder) continue;
      // A link or a reparse point there would take the copy where it leads.
      if (kind != pf::NameKind::kNothing) return false;
      ListBackupName(backup_folder, copy_name.substr(0, separator + 1));
      // One that cannot be made fails the copy below.
      static_cast<void>(pf::CreateFolder(folder));
    }
  }
  // Listed before it is made, so that the next backed-up run removes it whatever happens.
  ListBackupName(backup_folder, copy_name);
  // A copy already at the name (an earlier entry's of the same copy name) is replaced
  // whatever its attributes: a read-only one would otherwise fail this entry. Whatever is
  // at the name goes, a link itself and never what it names.
  if (!DiscardFile(copy_path)) return false;
  return pf::CopyFile(destination_path, copy_path, /*overwrite=*/false);
}

void AppendBuildLine(std::string_view backup_folder, std::string_view parameter_file) {
  const int version = pf::ReadProfileInt(kBuildSection, kBuildVersionKey, 0, parameter_file);
  AppendLogLine(CutToBuffer(LogPath(backup_folder), kBuildLineBufferSize),
                CutToBuffer("Build:" + std::to_string(version) + "\r\n", kBuildLineBufferSize));
}

}  // namespace qz
