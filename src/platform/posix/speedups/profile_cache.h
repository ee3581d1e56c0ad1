// Implements the posix backend's kept copies of profile files: each file read once and
// parsed once, then used again for as long as the file is unchanged, so that reading a
// manifest key by key takes time in proportion to its keys, not to their square.
//
// A copy counts as current while the file has the identity (device, inode), size and
// modification time that the copy was read with, the test Wine makes of its own profile
// cache. A read of a current copy is spared opening the file too: the copy keeps a
// descriptor of the file that claims nothing, through which the read asks whether a
// handle that denies sharing would have kept its open out (as on Windows).
//
// A change that keeps the size and comes within the same tick of the clock that stamps
// the modification time would keep the stamp too: a copy read in the tick its stamp was
// made is therefore checked against the file's bytes at its next use (which opens the
// file).
//
// With the speed-ups off (speedups_switch.h) nothing is kept: every call reads and parses
// its file anew.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/posix/host/host_calls.h"
#include "format/profile_text.h"

namespace qz::platform::posix {

// The parsed text of the profile file open as `fd` (positioned at its start), which the
// name `file` leads to: the kept copy when the file is unchanged, else the file read and
// parsed anew. Null when reading failed (errno tells why).
std::shared_ptr<const ProfileIndex> ParsedProfileFile(int fd, host::At file);

// What a read learns from the kept copies alone, without opening the file.
struct KeptProfileRead {
  enum class Outcome {
    kUnknown,  // no current copy can tell: the read opens the file
    kDenied,   // a handle that denies reading holds the file: a sharing violation
    kRead,     // `index` holds the file's text
  };
  Outcome outcome = Outcome::kUnknown;
  std::shared_ptr<const ProfileIndex> index;
};

// A read of the file whose status (links not followed) has just been taken as `status`.
KeptProfileRead ReadKeptProfileFile(const struct stat& status);

// Keeps `text` as the parsed copy of the file open as `fd`, which has just been written
// with exactly that text.
void KeepWrittenProfileFile(int fd, std::string text);

}  // namespace qz::platform::posix
