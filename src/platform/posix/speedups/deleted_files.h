// Implements the posix backend's closing of a deleted file's last descriptor. Once the last
// name of a file is gone, closing its last descriptor makes the kernel free the file's
// blocks, and a file system mounted with "discard" then waits for the device to forget
// them: milliseconds a file on a busy disk, most of an update's time when it removes
// thousands of originals. Nothing can reach a file that has no name, so those closes are
// left to a few threads of their own, which let the device work on several at once while
// the caller goes on. A closer is woken once for a few of them (eight, or those handed over
// within 10 ms), not once a file. The file's space comes free a few milliseconds later
// than the deletion, and before any question about free space.
#pragma once

namespace qz::platform::posix {

// Closes `fd`, the descriptor through which the caller has just deleted its file: at once
// when a name still leads to the file (its share-mode claim must end with the call), else
// in the background. With the speed-ups off (speedups_switch.h) always at once.
void CloseAfterDeletion(int fd);

// Waits until every descriptor handed over so far is closed, so that the space of every
// file deleted so far is free (asked before a volume's free space is).
void FinishDeletions();

}  // namespace qz::platform::posix
