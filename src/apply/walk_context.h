// What the manifest walk works on, handed down from the run to the walk and to the checks
// it makes before it changes anything (the space check).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "common/shared_value.h"
#include "common/update_folders.h"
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

}  // namespace qz
