// Reading the staged manifest ("temp1.cab" in the work folder).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/manifest_format.h"

namespace qz {

// The manifest as staging left it: its path, and the work folder that its chunk names
// are relative to.
struct StagedManifest {
  std::string path;
  std::string work_folder;  // ends in "\"
};

// Reads entry `number` of a section: returns its action ("File<n>Flag", 0 when missing).
// An action of 0 reads nothing else, so `dest` and `chunk_path` keep what they held;
// otherwise "File<n>Dest" is read into `dest` (at most 254 characters, empty when
// missing), and unless the action is a deletion the chunk path becomes the work folder
// followed by "File<n>CAB".
[[nodiscard]] int ReadManifestEntry(const StagedManifest& manifest, std::string_view section,
                      std::int16_t number, std::string& dest, std::string& chunk_path);

}  // namespace qz
