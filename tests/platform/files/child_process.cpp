/*
 * Forks a child that opens the file, tells the parent through one pipe whether the open worked,
 * then waits on a second pipe. The constructor reads the first pipe, so holding() is settled when
 * it returns; the destructor writes to the second pipe and waits for the child to end.
 */
#include "child_process.h"

#include <sys/wait.h>
#include <unistd.h>

namespace qz::test {

ChildHoldingFile::ChildHoldingFile(const std::string& path, platform::OpenMode mode) {
  int ready[2];
  int release[2];
  if (pipe(ready) != 0) return;
  if (pipe(release) != 0) {
    close(ready[0]);
    close(ready[1]);
    return;
  }
  // If fork fails, child_ is negative: holding stays false and waitpid is skipped.
  child_ = fork();
  if (child_ == 0) {
    close(ready[0]);
    close(release[1]);
    platform::FileHandle file = platform::OpenFile(path, mode);
    const char opened = file.valid() ? '1' : '0';
    char go = 0;
    // The child waits until the parent writes to the release pipe or closes it; either one ends
    // the read.
    if (write(ready[1], &opened, 1) == 1) (void)!read(release[0], &go, 1);
    // the test's own handle; its close is not what is checked
    if (file.valid()) static_cast<void>(platform::CloseFile(file));
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  release_pipe_ = release[1];
  char opened = '0';
  holding_ = child_ > 0 && read(ready[0], &opened, 1) == 1 && opened == '1';
  close(ready[0]);
}

ChildHoldingFile::~ChildHoldingFile() {
  if (release_pipe_ >= 0) {
    const char go = 'g';
    (void)!write(release_pipe_, &go, 1);
    close(release_pipe_);
  }
  if (child_ > 0) waitpid(child_, nullptr, 0);
}

}  // namespace qz::test
