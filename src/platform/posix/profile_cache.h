// Implements the posix backend's kept copies of profile files: each file read once and
// parsed once, then used again for as long as the file is unchanged, so that reading a
// manifest key by key takes time in proportion to its keys, not to their square.
//
// A profile call still opens its file every time (so a handle that denies sharing makes
// it fail, as on Windows); the kept copy only spares it reading and parsing the text. A
// copy counts as current while the open file has the identity (device, inode), size and
// modification time that the copy was read with, the test Wine makes of its own profile
// cache. A change that keeps the size and comes within the same tick of the clock that
// stamps the modification time would keep the stamp too: a copy read in the tick its
// stamp was made is therefore checked against the file's bytes at its next use.
#pragma once

#include <memory>
#include <string>

#include "platform/posix/parsers/profile_text.h"

namespace qz::platform::posix {

// The parsed text of the profile file open as `fd` (positioned at its start): the kept
// copy when the file is unchanged, else the file read and parsed anew. Null when reading
// failed (errno tells why).
std::shared_ptr<const ProfileIndex> ParsedProfileFile(int fd);

// Keeps `text` as the parsed copy of the file open as `fd`, which has just been written
// with exactly that text.
void KeepWrittenProfileFile(int fd, std::string text);

}  // namespace qz::platform::posix
