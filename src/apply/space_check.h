// The check that an update fits before it changes anything: the bytes it will write, added
// up volume by volume, against each volume's free space.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "apply/manifest_entries.h"
#include "apply/walk_context.h"
#include "platform/files.h"

namespace qz {

// Asks a folder's volume and its free space, as platform::FreeSpaceOf does.
using FreeSpaceReader = std::function<std::optional<platform::VolumeSpace>(std::string_view)>;

struct SpaceShortage {
  std::string volume;
  std::uint64_t needed = 0;
  std::uint64_t free = 0;
};

// What the walk will write, on the volume of the folder it lands in: every replacement's
// expanded file, every patch's expanded patch and output (beside the destination), the
// copy of the main executable that the journal keeps (its other originals are renamed),
// the journal, and with backups on, a copy of every destination that exists; each file in
// whole allocation units of its volume, with its folder entry. The first volume with less
// free space than that, or nothing when every one has enough.
[[nodiscard]] std::optional<SpaceShortage> FindSpaceShortage(const WalkContext& walk, const ManifestPlan& plan,
                                               const FreeSpaceReader& free_space);

}  // namespace qz
