// The manifest walk: every entry of the manifest applied to its file, section by
// section, then the build number stamped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "common/shared_value.h"
#include "common/update_folders.h"
#include "common/update_result.h"
#include "package/manifest.h"
#include "package/staged_files.h"
#include "platform/files.h"

namespace qz {

// What the walk works on. The folders and the backup choice are fixed before the walk
// starts; the current entry is shared with the progress dialog, which shows it.
struct WalkContext {
  const UpdateFolders& folders;
  const StagedManifest& manifest;
  // What this run staged, with the embedded bytes each staged file must hold.
  const StagedFiles& staged;
  bool backup_enabled = false;
  SharedValue<std::int16_t>& current_entry;
  int build = 0;  // the build number stamped at the end
  // Where the walk learns each volume's free space (the system's, unless a test stands in).
  std::function<std::optional<platform::VolumeSpace>(std::string_view)> free_space =
      platform::FreeSpaceOf;
};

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
UpdateResult ApplyManifest(const WalkContext& walk);

}  // namespace qz
