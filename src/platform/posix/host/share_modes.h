// Implements the posix backend's Windows share modes between open files, across every
// process that uses the layer.
//
// Each open of a file marks what it does on a few bytes far beyond any real file size,
// with Linux open-file-description locks: those belong to the open itself, not to the
// process, so two opens in one process see each other as opens in two processes do, and
// the marks vanish when the file is closed or the process ends.
#pragma once

namespace qz::platform::posix {

struct FileAccess {
  bool read = false;
  bool write = false;
};

// What other opens of the same file may do while this one is open.
struct FileSharing {
  bool read = false;
  bool write = false;
};

// Marks `fd` (open for reading) as an open with this access and sharing. False when
// that clashes with an open of the file elsewhere (a sharing violation): the new access
// is denied by an existing open's sharing, or the new sharing denies an existing open's
// access. On false `fd` carries no marks.
bool ClaimShareMode(int fd, FileAccess access, FileSharing sharing);

// Whether an open with this access and sharing would pass the share check now, asked
// through `fd`, a descriptor of the file that holds no marks of its own. Nothing is
// claimed: the answer is that of an open made and closed at this moment.
bool ShareModesAllow(int fd, FileAccess access, FileSharing sharing);

// Claims the whole file for a deletion or a rename. False when the file is open anywhere
// (our opens never share deletion). While the claim is held every new open of the file
// fails; closing `fd` ends it.
bool ClaimForDeletion(int fd);

}  // namespace qz::platform::posix
