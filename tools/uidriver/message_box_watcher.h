// Watches a started program's message boxes and answers them as a person clicks.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "command_line.h"

namespace qz::uidriver {

// The driver's exit code when the program was killed for running too long.
inline constexpr int kTimedOutExitCode = 124;

struct WatchSettings {
  std::vector<Answer> answers;                   // used in order, one per message box
  std::optional<std::uint64_t> timeout_seconds;  // none: wait as long as the program runs
  // While a file of this name exists, a box is recorded but not yet answered: a test acts
  // while the program waits at its question. Empty: every box is answered at once.
  std::string hold_path;
};

// Until `process` ends: finds each message box that the process shows, writes its line
// "<caption>: <text>" to `record`, answers it and waits until it is gone. Returns the
// program's exit code, or kTimedOutExitCode after killing it when the time ran out.
// Only the process's own boxes count, so that two drivers at once in one session (one
// Wine prefix) each answer their own program.
int WatchUntilProgramEnds(HANDLE process, const WatchSettings& settings, std::ostream& record);

}  // namespace qz::uidriver
