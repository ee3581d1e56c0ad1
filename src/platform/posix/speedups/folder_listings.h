// Implements the posix backend's search for a name in a host folder without regard to
// letter case, as Windows finds "README.TXT" when the disk holds "readme.txt".
//
// Each folder searched keeps its listing (the names by their lower-case spelling), so a
// run that looks up thousands of names in one folder lists it once, not once a name.
// The listing stays exact while other processes change the folder: the kernel reports
// every name created, deleted or renamed in it (inotify), in this process or any other,
// and the reports are taken in before every search (the lookup that searches takes them in,
// folder_watches.h), so a change that has happened is always seen. A folder whose identity
// (device, inode) changed is listed anew, and so is one whose modification time moved
// without a report (a file system that does not report).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/speedups/folder_descriptors.h"

namespace qz::platform::posix {

// The name in the host folder that spells `name` in other letter case; nothing when the
// folder holds no such name or cannot be read. When several names differ only in letter
// case (the host allows it), the first in byte order. `held`, when not null, is the folder
// held open (folder_descriptors.h): its status then costs no path walk, and none at all
// while its listing is kept and the kernel reports every change of its names. Called with
// the watches' lock held and their reports taken in. With the speed-ups off
// (speedups_switch.h) the folder is listed anew for each search and nothing is kept.
std::optional<std::string> FindNameIgnoringCase(const std::string& folder, std::string_view name,
                                                const HeldFolder* held = nullptr);

// Whether the kept listing of the folder held as `held` knows, without asking the host,
// that the folder holds no name that spells `name` in any letter case. False when it
// holds one, or when no listing is kept that the kernel's reports alone keep exact (then
// only the host can tell), as always with the speed-ups off. A lookup of a name that is
// to be made (a file beside its destination, a chunk) is answered so without a status
// call. Called with the watches' lock held and their reports taken in.
bool KeptListingLacksName(const HeldFolder& held, std::string_view name);

}  // namespace qz::platform::posix
