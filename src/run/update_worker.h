// The update worker: the one thread that changes the installation.
#pragma once

#include <string>
#include <string_view>

#include "common/update_result.h"
#include "package/staged_files.h"

namespace qz {

// The thread routine; its parameter is the run (RunState*). Marks the run in the update
// log, walks the manifest, cleans the work folder, records the outcome in the parameter
// file, starts the application again, and sets the finish state. The result is always 0.
unsigned long UpdateWorker(void* run_state);

// Records the outcome in the parameter file's [Status]: "CurStat" "3", or "CurStat" "4"
// and the result's number as "ErrorCode". False when it could not be written, or when the
// parameter file or its folder is a link, a reparse point or a file with other names: it
// is then left alone.
[[nodiscard]] bool RecordStatus(UpdateResult result, std::string_view parameter_file);

// Records the outcome as RecordStatus does and puts it on the disk, a write or flush that
// fails tried once more. False when it is not on the disk: whatever would record it again
// (the journal of a completed update) must then stay.
[[nodiscard]] bool RecordStatusDurably(UpdateResult result, std::string_view parameter_file);

// The command line the application is started again with: [General] "Command" of the
// parameter file as this run embedded it (`staged`), read as the system reads a profile
// file, "Orvane7.exe" when it is missing, at most 1999 characters. Never the staged file,
// which any program of the user may have rewritten since staging; the default when this
// run staged no parameter file.
[[nodiscard]] std::string RelaunchCommandLine(const StagedFiles& staged);

// The build the update log's build line names: [Build] "version" of the parameter file as
// the updater embedded it (0 when missing), not of the staged file, which any program of
// the user may rewrite.
[[nodiscard]] int BuildLineVersion(const StagedFiles& staged);

// Deletes every plain file of the work folder (which ends in "\") but the parameter file;
// nothing when the work folder is a link or a reparse point.
void CleanWorkFolder(std::string_view work_folder);

}  // namespace qz
