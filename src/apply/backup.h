// Backup copies and the update log in the backup folder.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace qz {

// "MM/DD/YY HH:MM:SS": the date and time of a file line.
[[nodiscard]] std::string FormatLogTimestamp(const platform::LocalTime& time);

// The backup copies of one walk. A copy's usual name is its Dest less everything up to the
// first "\" ("ZadIri\ALIAS.TXT" is copied to "ALIAS.TXT"), so two destinations of one run
// may share it ("A\x.txt" and "B\x.txt", a name in two sections), and a Dest may name the
// update log "Log.txt" or the list "QZBackup.lst" of the backup folder. A copy made over
// another loses that original; one made over the list loses the names the next backed-up
// run must remove. So the walk keeps one of these, which knows every name its copies
// took, as Windows compares names (ASCII letters without regard to case, a run of
// separators as one):
// - The first copy of a name goes where it always went.
// - A copy whose usual name is taken (by another copy of the walk, by a folder made for
//   one, by the log or the list), or that would need a folder where a copy of the walk is
//   a file, is diverted into a folder named after its section, the whole Dest under it
//   ("Sub\x.txt" of [Core] goes to "Core\Sub\x.txt"); when that name is taken too, or
//   anything but plain folders stands on its way in the backup folder, or something
//   stands at it, the folder is "Core 2", "Core 3" and on, up to the first that is free.
//   Every number leads to a new folder, and only finitely many names are taken or stand
//   in the backup folder, so a free one is always found.
// - A destination already backed up in this walk (a Dest named twice, one file reached
//   from two sections whose folders coincide) is not copied again: the file may already
//   be the update's, and its first copy holds the original, or there was none.
class BackupCopies {
 public:
  // `backup_folder` ends in "\".
  explicit BackupCopies(std::string_view backup_folder);

  // Logs and copies a file that the walk is about to change, for an entry of `section`:
  // the line "File:<dest> on <date> <time>\r\n" is appended to the update log "Log.txt"
  // of the backup folder (when it can be opened), then the file is copied into the backup
  // folder under its copy name, replacing whatever is at its usual name whatever its
  // attributes; the copy and the folders made for it are listed first (backup_list.h). A
  // diverted copy's line names it, before its CR LF: " as Core\Sub\x.txt". A destination
  // already backed up gets the line its first entry got, and no copy. A file that does not
  // exist yet gets its line and no copy. False when the file exists and its copy could not
  // be made: the caller must then leave the file as it is, since its original would have
  // no backup.
  [[nodiscard]] bool BackupFile(std::string_view destination_path, std::string_view section,
                                std::string_view dest);

 private:
  // Whether a copy of this walk, a folder made for one, the log or the list holds `name`
  // or a folder on its way.
  [[nodiscard]] bool Taken(std::string_view name) const;
  // The name of a diverted copy; none when it would not fit the copy path's room.
  [[nodiscard]] std::optional<std::string> DivertedName(std::string_view section, std::string_view dest) const;
  void Take(std::string_view name);

  std::string backup_folder_;
  std::set<std::string> files_;    // copy names taken, as WindowsPathKey gives them
  std::set<std::string> folders_;  // folders on the way to a copy, the same way
  // Each destination backed up, by its key, with what its log line added ("" for none).
  std::map<std::string, std::string> backed_up_;
};

// Appends the run's "Build:<version>\r\n" line to the update log of the backup folder.
void AppendBuildLine(std::string_view backup_folder, int version);

}  // namespace qz
