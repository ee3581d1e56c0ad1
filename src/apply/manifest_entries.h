// The manifest's entries in the order the walk applies them: section by section, each
// section's entries numbered on from the last section's, and each entry's destination in
// its section's folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/shared_value.h"
#include "common/update_folders.h"
#include "package/manifest.h"

namespace qz {

// Paths composed during the walk have room for 2047 characters.
inline constexpr std::size_t kWalkPathBufferSize = 2048;

struct ManifestEntry {
  std::string_view section;
  const std::string& folder;       // the section's folder (never empty)
  int action = kActionNone;
  const std::string& dest;         // as the reader left it: kept from an earlier entry
  const std::string& chunk_path;   // for an entry that names none
};

// "%s\%s", as they stand: a Dest with a leading "\" gives a doubled separator.
std::string JoinWalkPath(std::string_view folder, std::string_view name);

// Reads every entry of every walked section and hands it to `visit`. A section whose
// folder is absent is not read, but its entries keep their numbers, so that the later
// sections read their own; a negative NumFiles counts as none, and no section counts more
// entries than 16-bit numbers can name. `current` is the entry count that the progress
// dialog shows: it starts at 1 and moves on before each entry is visited.
void VisitManifestEntries(const UpdateFolders& folders, const StagedManifest& manifest,
                          SharedValue<std::int16_t>& current,
                          const std::function<void(const ManifestEntry&)>& visit);

}  // namespace qz
