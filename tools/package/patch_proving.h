// Every patch the tool writes is proved first: the updater's own patcher applies it to the
// old file and must give the new file byte for byte.
#pragma once

#include <string_view>

#include "package_contents.h"

namespace qz::package_tool {

// Throws PackageError naming `dest` when the patch does not turn `old_image` into
// `new_image`. A patch that fails its proof is a fault of the patch generator: the tool
// stops rather than ship a replacement in its place, so the fault is seen and mended.
void RequireProvedPatch(const Bytes& old_image, const Bytes& new_image, const Bytes& patch,
                        std::string_view dest);

}  // namespace qz::package_tool
