// A second process that holds a file open, for the cross-process share-mode checks.
// Posix only: it forks the test process.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/files.h"

namespace qz::test {

class ChildHoldingFile {
 public:
  // Returns once the child has opened the file (or failed to).
  ChildHoldingFile(const std::string& path, platform::OpenMode mode);
  // Lets the child close the file and waits for it to end.
  ~ChildHoldingFile();
  ChildHoldingFile(const ChildHoldingFile&) = delete;
  ChildHoldingFile& operator=(const ChildHoldingFile&) = delete;

  // Whether the child's open succeeded.
  bool holding() const { return holding_; }

 private:
  pid_t child_ = -1;
  int release_pipe_ = -1;
  bool holding_ = false;
};

}  // namespace qz::test
