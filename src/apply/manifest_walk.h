// The manifest walk: every entry of the manifest applied to its file, section by
// section, then the build number stamped.
#pragma once

#include "apply/walk_context.h"
#include "common/update_result.h"

namespace qz {

// Walks the manifest and stamps the build number into the main executable of the
// application folder, all or nothing: an update that cannot fit changes nothing
// (kNotEnoughSpace, after a message box), and one that fails is undone. The stamping's
// result when it is not kComplete; otherwise kWalkIncomplete when an entry failed (each
// failure is also appended to "RegLog.txt" in the temporary folder); otherwise kComplete.
// An undoing that cannot put every original back gives kUndoIncomplete instead (after a
// message box; the journal stays for the next run). With a journal of an earlier run
// present the walk changes nothing (kWalkIncomplete).
//
// Only the embedded package reaches the installation: a staged manifest that is not the
// embedded one, or whose entry numbers do not run on soundly from section to section,
// fails the update before anything changes (kWalkIncomplete, its path logged), and an
// entry fails, touching nothing, when its Dest is refused (see CheckDest: one that would
// leave its folder, or a name the updater keeps for its own files; or another
// destination's patch output, see ReadManifestPlan) or its chunk is not one this run
// staged with exactly the embedded bytes.
[[nodiscard]] UpdateResult ApplyManifest(const WalkContext& walk);

}  // namespace qz
