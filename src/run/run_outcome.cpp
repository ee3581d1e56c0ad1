/*
 * Maps the update result that a walk recorded to the run outcome, which an unattended run returns
 * as its exit code.
 */
#include "run/run_outcome.h"

namespace qz {

RunOutcome OutcomeOf(UpdateResult result) {
  switch (result) {
    case UpdateResult::kComplete: return RunOutcome::kComplete;
    case UpdateResult::kNotEnoughSpace: return RunOutcome::kNotEnoughSpace;
    case UpdateResult::kUndoIncomplete: return RunOutcome::kUndoIncomplete;
    case UpdateResult::kJournalDamaged: return RunOutcome::kJournalDamaged;
    // These four failures, and any result not listed, reach the shared outcome below.
    case UpdateResult::kStampNotDone:
    case UpdateResult::kWalkIncomplete:
    case UpdateResult::kStampWriteFailed:
    case UpdateResult::kStampCloseFailed: break;
  }
  // Every other result leaves the installation as it was.
  return RunOutcome::kIncompleteUndone;
}

}  // namespace qz
