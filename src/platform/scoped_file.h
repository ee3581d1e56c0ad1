// ScopedFile: an open file (platform/files.h) that closes itself when its owner lets it go.
//
// FileHandle is a plain value and closes nothing, so every way out of a piece of work had to
// close it by hand. A ScopedFile owns one handle: it closes it when it goes out of scope,
// whichever way that happens. Two things stay explicit:
//   - Close(), for a file whose close must succeed: a file that was written is complete
//     only once its close succeeded, and the caller that must know asks for it.
//   - Release(), for a handle kept open on purpose until the process ends (a held folder):
//     the ScopedFile then owns nothing, and the handle is the caller's.
// The destructor's close reports nothing: a file left to it is one whose close tells the
// caller nothing it needs (a file that was only read, or one whose failure was already
// reported).
#pragma once

#include <utility>

#include "platform/files.h"

namespace qz::platform {

class ScopedFile {
 public:
  ScopedFile() = default;
  // Takes the handle, valid or not (an open that failed gives an empty ScopedFile).
  explicit ScopedFile(FileHandle file) : file_(file) {}
  ~ScopedFile() { CloseQuietly(); }

  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  ScopedFile(ScopedFile&& other) noexcept : file_(other.Release()) {}
  // Closes what this one held, then takes the other's handle.
  ScopedFile& operator=(ScopedFile&& other) noexcept {
    if (this != &other) {
      CloseQuietly();
      file_ = other.Release();
    }
    return *this;
  }

  [[nodiscard]] bool valid() const { return file_.valid(); }
  // The handle, still owned here: for the calls of files.h.
  [[nodiscard]] FileHandle get() const { return file_; }

  // Gives the handle up without closing it; nothing is owned afterwards.
  [[nodiscard]] FileHandle Release() { return std::exchange(file_, FileHandle()); }

  // Closes the handle now. False when the system reports a failure of the close (the handle
  // is gone all the same); true when nothing was held.
  [[nodiscard]] bool Close() {
    if (!file_.valid()) return true;
    return CloseFile(Release());
  }

 private:
  void CloseQuietly() {
    // The close of a file whose caller did not ask how it went (see above).
    if (file_.valid()) static_cast<void>(CloseFile(Release()));
  }

  FileHandle file_;
};

}  // namespace qz::platform
