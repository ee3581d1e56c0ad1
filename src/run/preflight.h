// Pre-flight checks and staging, as the first step of the start-up sequence.
#pragma once

#include <optional>

#include "package/staging.h"
#include "run/run_state.h"

namespace qz {

// Takes the application's start-up mutex; refuses to go on while the application runs (after
// telling the user); finishes what an interrupted update began, once the application has
// let go of its running mutex (and stops when it cannot, after telling the user and
// recording "CurStat" 4, "ErrorCode" -3 in the work folder's parameter file, or -4 when its
// journal is damaged); verifies the installed build (one that already holds the package's
// build is told so, and "CurStat" 3 recorded); then stages the package of the build's
// variant. A run that stops here without an outcome of its own removes the work folder's
// parameter file, so that an earlier run's [Status] is never read as this one's. The
// start-up mutex that the guard takes is handed back in `run.startup_mutex` whatever the
// outcome: the caller keeps it until the process ends. The waits for the application last
// at most `run.wait_limit`; one that runs out counts as the application running. Nothing
// when the run must stop, with `run.outcome` saying why.
[[nodiscard]] std::optional<StagedPackage> PreflightAndStage(RunState& run);

// Tells the user that the application runs and must be closed first.
void TellApplicationRunning();

}  // namespace qz
