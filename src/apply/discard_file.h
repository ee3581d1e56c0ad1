// Removing a file the updater made or set aside, whatever its attributes.
#pragma once

#include <string>

namespace qz {

// Removes a file of ours, read-only or not; true when nothing is left at the name (it is
// gone, or was never there). A deletion that is refused is tried once more with the
// read-only attribute cleared: the file may be read-only, or another program (a virus
// scanner, an indexer) may hold it for a moment.
[[nodiscard]] bool DiscardFile(const std::string& path);

}  // namespace qz
