// The progress dialog: a status line, the entry count and a progress bar, refreshed from
// the run's progress on a timer.
#pragma once

namespace qz {

// Moves the dialog's progress bar straight to a position (the payload split does this
// while no message loop runs). Does nothing before the dialog exists.
void MoveProgressBar(int position);

}  // namespace qz
