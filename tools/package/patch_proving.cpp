/*
 * Runs the updater's own patcher over a delta patch inside a fresh private work folder, which is
 * emptied and removed when the function returns, and throws PackageError naming the destination
 * when the proof fails.
 */
#include "patch_proving.h"

#include <string>

#include "patch_proof.h"
#include "private_work_folder.h"

namespace qz::package_tool {

void RequireProvedPatch(const Bytes& old_image, const Bytes& new_image, const Bytes& patch,
                        std::string_view dest) {
  const PrivateWorkFolder folder;
  if (!patch::ProvePatch(old_image, new_image, patch, folder.path())) {
    throw PackageError("the delta patch of \"" + std::string(dest) +
                       "\" failed its proof: the updater's patcher does not turn the old file "
                       "into the new one with it (a fault of the patch generator)");
  }
}

}  // namespace qz::package_tool
