// The main executable as the updater patches it. Before the walk delta-patches the main
// executable it blanks the installation-data block in the file, so a patch for it is made
// from the blanked old file; the blanking is the updater's own, run on a copy.
#pragma once

#include "package_contents.h"

namespace qz::package_tool {

// The installed main executable's bytes with the blank template over its block (unchanged
// when it has no whole block). Throws PackageError when the copy cannot be written,
// blanked or read back.
Bytes BlankedForPatching(const Bytes& installed);

}  // namespace qz::package_tool
