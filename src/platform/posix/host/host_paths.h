// Implements the posix backend's machine, a Wine-style prefix: the mapping of Windows
// paths onto the host file system, shared by every posix service that touches files.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/posix/speedups/folder_descriptors.h"
#include "platform/posix/host/host_calls.h"

namespace qz::platform::posix {

// The prefix folder: $WINEPREFIX, else ~/.wine.
std::string PrefixFolder();

// The calling user's entry in the host's user list: its login name and home folder.
// Nothing when the list has none. Safe from any thread (the list's static record is not
// used).
struct HostUser {
  std::string name;
  std::string home;
};
std::optional<HostUser> CurrentHostUser();

// Maps a Windows path to a host path. "X:\a\b" is <prefix>/dosdevices/x:/a/b (drive c:
// falls back to <prefix>/drive_c when dosdevices has no c:); "\a\b" is on drive C:; a path
// without a drive or a leading backslash is relative to the host's current folder. "/" is
// taken as a separator like "\", doubled separators count as one, "." and ".." are
// resolved by name, and names lose their trailing dots (the last name its trailing blanks
// too), as Windows does before it looks at the disk. Each existing component
// is found without regard to letter case when the exact name does not exist. Empty when
// the drive is not mapped or the path is empty.
std::string HostPath(std::string_view windows_path);

// What mapping a path found on the way, for services that must tell "file not found"
// from "path not found" or that give a new name its caller's spelling.
struct HostPathLookup {
  std::string path;            // as HostPath; empty when the drive is not mapped
  std::string folder;          // the host folder that holds the last component
  std::string name_as_given;   // the last component spelt as the caller spelt it
  bool folder_exists = false;  // `folder` exists and is a folder
  bool is_drive_root = false;  // the path names a drive's root folder ("C:\")
  // The status of `path` itself (links not followed) when the lookup found it as spelt;
  // an open uses it rather than asking again.
  std::optional<struct stat> link_status;
  // `folder` exists and holds no name that spells the last component in any letter case,
  // as the lookup found it.
  bool missing = false;
  // `folder` held open when the lookup found it kept (folder_descriptors.h), and the last
  // component as `path` spells it: the calls on the file name it through at().
  std::shared_ptr<const HeldFolder> held_folder;
  std::string name;

  // Where host calls on `path` act: its name in the held folder, else the whole path.
  host::At at() const {
    return held_folder ? host::At{held_folder->descriptor(), name.c_str()} : host::At{AT_FDCWD, path.c_str()};
  }
};
HostPathLookup LookUpHostPath(std::string_view windows_path);
// Two lookups for one call (a move's or a copy's source and target), which learn of the
// host's changes once for both: as two lookups made at the same moment.
std::pair<HostPathLookup, HostPathLookup> LookUpHostPaths(std::string_view first, std::string_view second);

// The status of the file a lookup names, links followed (`follow`) or not: the lookup's own
// when it has it, else asked of the host. False with errno ENOENT when the lookup found
// the name missing.
bool StatusOf(const HostPathLookup& where, struct stat& info, bool follow);

}  // namespace qz::platform::posix
