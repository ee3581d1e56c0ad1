// What a run came to, as an unattended run's exit code tells it to the program that
// started it (a deployment tool). A run started without "/quiet" always ends with 0.
#pragma once

#include "common/update_result.h"

namespace qz {

// The exit codes lie apart from 1 to 3, which a runtime gives a program that failed in
// its own way (abort() ends a Windows program with 3), and from the fault seam's 81.
enum class RunOutcome : int {
  kComplete = 0,             // the installation holds the package's build: updated now, or
                             // it already did ("CurStat" 3)
  kApplicationRunning = 10,  // Orvane runs, or did not let go of its mutexes in time
  kUnknownBuild = 11,        // the main executable could not be located, read or recognised
  kDamagedPackage = 12,      // the package could not be staged or split, or has no files
  kNotEnoughSpace = 13,      // "ErrorCode" -112: nothing was changed
  kIncompleteUndone = 14,    // "ErrorCode" -2, -1, -198 or -208: every change was undone
  kUndoIncomplete = 15,      // "ErrorCode" -3: an update could not be wholly undone
  kJournalDamaged = 16,      // "ErrorCode" -4: an earlier update's journal needs a person
  kNotBegun = 17,            // any other stop before the walk: the installed folders not
                             // found, an earlier update's leftovers in the way, the backup
                             // folder asked for could not be made, no worker thread
};

// The outcome of a walk whose result the worker records in [Status].
[[nodiscard]] RunOutcome OutcomeOf(UpdateResult result);

[[nodiscard]] inline int ExitCodeOf(RunOutcome outcome) { return static_cast<int>(outcome); }

}  // namespace qz
