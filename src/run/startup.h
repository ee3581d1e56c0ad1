// The start-up sequence: one update run from the first check to the worker, then the
// main thread's message loop until the worker has finished.
#pragma once

#include <string>
#include <string_view>

#include "common/shared_value.h"
#include "run/run_state.h"
#include "run/unattended.h"

namespace qz {

// Runs the updater; the process's exit code: always 0, unless the switches ask for an
// unattended run, which ends with its outcome's code (run_outcome.h).
[[nodiscard]] int RunUpdater(const RunSwitches& switches);

// The run's starting values, set just before the installed folders are read: the finish
// state running, the current and total entries 0, the count line's format (string 101).
void InitialiseRun(RunState& run);

// The manifest name and the work folder that staging hands over as "<name> [<folder>]".
struct HandOver {
  std::string manifest_name;
  std::string work_folder;
};

// Splits the hand-over text at the first " [" (a work folder may itself hold "[").
// Nothing when the text has no " [" or does not end with "]".
[[nodiscard]] bool SplitHandOver(std::string_view text, HandOver& hand_over);

// Fetches and dispatches the main thread's messages until a quit message arrives or the
// finish state is 99 (the message fetched then is not dispatched).
void PumpMessagesUntilFinished(const SharedValue<int>& finish_state);

}  // namespace qz
