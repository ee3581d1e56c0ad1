// Implements the posix backend's sharing of the terminal between the message boxes and
// the progress dialog: whoever writes a line takes the terminal's lock, and a message box
// tells the dialog that its lines are no longer the last ones on the screen.
#pragma once

#include <mutex>

namespace qz::platform::posix {

std::mutex& TerminalMutex();

// Called with the lock held after writing below the dialog: its next drawing starts
// afresh instead of moving back over what was written.
void DialogLinesOverwritten();

}  // namespace qz::platform::posix
