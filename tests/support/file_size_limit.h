// Writes that fail as on a full disk, made real on the native build: while a FileSizeLimit
// lives, the process may not make any file longer than a limit (RLIMIT_FSIZE). A write that
// would cross it puts down the bytes below the limit, and the next one fails (EFBIG).
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace qz::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // Writing past the limit would end the process with SIGXFSZ; ignored, it fails instead.
    saved_handler_ = signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, saved_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t saved_handler_{};
};

}  // namespace qz::test
