#include "run/run_state.h"

#include "common/text.h"

namespace qz {

namespace {
RunState the_run;
}

RunState& TheRun() { return the_run; }

std::string MainExecutablePath() {
  // Paths composed for the main executable have room for 2047 characters.
  return CutToBuffer(the_run.folders.application + "\\Orvane7.exe", 2048);
}

void ResetRun() {
  RunState& run = the_run;
  run.folders = UpdateFolders{};
  run.manifest_path.clear();
  run.progress.current_entry.set(0);
  run.progress.total_entries.set(0);
  run.progress.status_text.clear();
  run.progress.last_refresh_tick = 0;
  run.flags.backup_enabled = false;
  run.flags.finish_state.set(kFinishStateRunning);
  run.count_format.clear();
  run.variant_number = 200;
  run.payload_resource = platform::DataResource();
  run.startup_mutex = platform::MutexHandle();  // forgotten, not closed: its owner may still hold it
}

}  // namespace qz
