// Removing a file the updater made or set aside, whatever its attributes.
#pragma once

#include <string>

namespace qz {

// Removes a file of ours, read-only or not; true when nothing is left at the name (it is
// gone, or was never there). A deletion refused with access denied is tried again with the
// read-only attribute cleared, and one that meets another program's brief hold (a virus
// scanner, an indexer) is tried again until the hold ends (common/held_files.h).
[[nodiscard]] bool DiscardFile(const std::string& path);

}  // namespace qz
