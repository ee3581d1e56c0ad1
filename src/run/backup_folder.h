// The backup folder, prepared when the user asks for a backup.
#pragma once

#include "run/run_state.h"

namespace qz {

// Forms the backup folder (the application folder, "\Backup\"), removes what the last
// backed-up run made in it (backup_list.h), deletes the other plain files in it but the
// update log, and creates it. Backups are enabled when it was created or
// already existed; otherwise the user is asked whether to go on without a backup, and a
// No sets the finish state to 99.
void PrepareBackupFolder(RunState& run);

}  // namespace qz
