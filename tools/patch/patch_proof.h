// The proof that a patch does what it is made for: the updater's own patcher, run on real
// files, turns the old file into exactly the new one.
#pragma once

#include <string>
#include <string_view>

#include "patch_writer.h"

namespace qz::patch {

// True when ApplyDeltaPatch, given a file holding `old_image` and the patch file `patch`,
// succeeds and writes exactly `new_image`. The files live in `work_folder` (a folder path
// as the platform layer takes it, ending in "\"; made when missing) and are removed
// afterwards. A patch that fails makes the patcher show its message box and log its line,
// as in an update.
bool ProvePatch(const Bytes& old_image, const Bytes& new_image, const Bytes& patch,
                std::string_view work_folder);

// A work folder for proofs: "QZPatchProof\" in the platform's temporary folder.
std::string ProofFolder();

}  // namespace qz::patch
