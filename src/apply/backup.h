// Backup copies and the update log in the backup folder.
#pragma once

#include <string>
#include <string_view>

#include "platform/process.h"

namespace qz {

// "MM/DD/YY HH:MM:SS": the date and time of a file line.
std::string FormatLogTimestamp(const platform::LocalTime& time);

// Logs and copies a file that the walk is about to change: the line
// "File:<dest> on <date> <time>\r\n" is appended to the update log "Log.txt" of the
// backup folder (when it can be opened), then the file is copied into the backup folder
// (which ends in "\") under Dest less everything up to its first "\", replacing an
// earlier copy whatever its attributes; the copy and the folders made for it are listed
// first (backup_list.h). A file that does not exist yet gets its line and no copy. False when the
// file exists and its copy could not be made: the caller must then leave the file as it
// is, since its original would have no backup.
bool BackupFile(std::string_view backup_folder, std::string_view destination_path,
                std::string_view dest);

// Appends the run's "Build:<version>\r\n" line to the update log of the backup folder,
// the version read from the parameter file ([Build] "version", 0 when missing).
void AppendBuildLine(std::string_view backup_folder, std::string_view parameter_file);

}  // namespace qz
