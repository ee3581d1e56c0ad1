// The list of what the updater made in the backup folder.
//
// A backed-up run makes copies, read-only ones among them (a copy keeps its original's
// attributes), and folders for the copies of Dests with folders. The next backed-up run
// must be able to remove them all, whatever their attributes, while it leaves alone, as
// before, what it did not make. So each name is listed before it is made, in
// "QZBackup.lst" in the backup folder: one name per line, relative to the backup folder,
// CR LF, a folder's name ending in "\".
#pragma once

#include <string_view>

namespace qz {

// Lists a copy ("Sub\F.flt") or a folder ("Sub\") about to be made in the backup folder
// (which ends in "\"). A list that cannot be written only costs the next run the removal.
void ListBackupName(std::string_view backup_folder, std::string_view name);

// Removes everything the list names (a copy whatever its attributes, a folder when it is
// empty afterwards), then the list. A listed name that would reach outside the backup
// folder is ignored.
void RemoveListedBackups(std::string_view backup_folder);

}  // namespace qz
