// The run's process-wide values, in one place. Only the start-up sequence and the
// worker know them; every subsystem they call takes what it needs as arguments.
//
// The main thread fills the folders, the manifest path and the backup choice before the
// worker starts; afterwards they are only read. The current entry and the finish state
// are written by one thread while the other reads them (SharedValue).
#pragma once

#include <string>

#include "common/progress_state.h"
#include "common/shared_value.h"
#include "common/update_folders.h"
#include "discovery/application_mutexes.h"
#include "package/staged_files.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/named_mutex.h"
#include "progress/progress_dialog.h"
#include "run/run_outcome.h"

namespace qz {

inline constexpr int kFinishStateRunning = 0;
inline constexpr int kFinishStateDone = 99;

struct RunFlags {
  bool backup_enabled = false;
  SharedValue<int> finish_state;
};

struct RunState {
  UpdateFolders folders;
  std::string manifest_path;  // work folder + "temp1.cab"
  // What staging and the split wrote into the work folder, with the embedded bytes.
  StagedFiles staged;
  ProgressState progress;
  // What the progress dialog shows: the progress above and the count line's format.
  ProgressView progress_view{progress, {}};
  platform::DialogHandle dialog;
  RunFlags flags;
  // The work folder and the backup folder, held from staging and from the backup
  // question on (see HoldFolder); never closed.
  platform::FileHandle work_folder;
  platform::FileHandle backup_folder;
  // The application's start-up mutex, owned by the main thread from the running-application
  // guard until the process ends; never closed.
  platform::MutexHandle startup_mutex;
  // How long the waits for the application may last: without end, unless the run is
  // unattended.
  WaitLimit wait_limit = kNoWaitLimit;
  // What the run came to: set where it stops, and by the worker from the walk's result.
  SharedValue<RunOutcome> outcome{RunOutcome::kNotBegun};
};

// The one run of this process: it outlives the worker thread, which is never joined.
[[nodiscard]] RunState& TheRun();

}  // namespace qz
