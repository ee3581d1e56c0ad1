// The manifest's entries in the order the walk applies them: section by section, each
// section's entries numbered on from the last section's, and each entry's destination in
// its section's folder.
#pragma once

#include <cstdint>
#include <vector>
#include <string>
#include <string_view>

#include "common/update_folders.h"
#include "package/manifest.h"

namespace qz {

// Paths composed during the walk have room for 2047 characters.
inline constexpr std::size_t kWalkPathBufferSize = 2048;

// One entry as the walk will apply it.
struct ManifestEntry {
  std::string_view section;
  std::string folder;          // the section's folder (never empty)
  std::int16_t number = 0;     // the entry's number; the dialog shows it once applied
  int action = kActionNone;
  std::string dest;            // as the reader left it: kept from an earlier entry
  std::string chunk_path;      // for an entry that names none
  // An entry with a file action whose Dest the walk refuses: one the updater does not
  // accept (CheckDest), or another destination's patch output. It fails, touching
  // nothing, and its destination is neither recorded in the journal nor counted.
  bool dest_refused = false;
};

struct ManifestPlan {
  std::vector<ManifestEntry> entries;
  // The entry count after the last section, skipped sections included.
  std::int16_t count_after = 1;
  // False when the entries of all sections together run past the 32766 that the 16-bit
  // entry numbers can count: the numbers would wrap, and a later section would read
  // another's entries, or none of its own.
  bool numbering_sound = true;
};

// "%s\%s", as they stand: a Dest with a leading "\" gives a doubled separator.
[[nodiscard]] std::string JoinWalkPath(std::string_view folder, std::string_view name);

// The folders whose files the walk may change: every walked section's folder that was
// found, each once, in the walk's order.
[[nodiscard]] std::vector<std::string> WalkedFolders(const UpdateFolders& folders);

// Reads every entry of every walked section, in the walk's order, before anything
// changes. A section whose folder is absent is not read, but its entries keep their
// numbers, so that the later sections read their own; a negative NumFiles counts as none.
// A plan whose numbering is not sound holds no entries. Every entry with a file action is
// judged by its Dest (dest_refused); whether one destination is another's patch output is
// decided on their joined paths, so sections whose folders coincide are compared too.
[[nodiscard]] ManifestPlan ReadManifestPlan(const UpdateFolders& folders, const StagedManifest& manifest);

}  // namespace qz
