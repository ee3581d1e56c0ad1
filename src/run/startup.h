// The start-up sequence: one update run from the first check to the worker, then the
// main thread's message loop until the worker has finished.
#pragma once

#include <string>
#include <string_view>

namespace qz {

// Runs the updater; the process's exit code is always 0.
int RunUpdater();

// The manifest name and the work folder that staging hands over as "<name> [<folder>]".
struct HandOver {
  std::string manifest_name;
  std::string work_folder;
};

// Splits the hand-over text at the first " [" (a work folder may itself hold "[").
// Nothing when the text has no " [" or does not end with "]".
bool SplitHandOver(std::string_view text, HandOver& hand_over);

// Fetches and dispatches the main thread's messages until a quit message arrives or the
// finish state is 99 (the message fetched then is not dispatched).
void PumpMessagesUntilFinished();

}  // namespace qz
