// Reading the staged manifest ("temp1.cab" in the work folder).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

// The manifest as staging left it: its path, and the work folder that its chunk names
// are relative to.
struct StagedManifest {
  std::string path;
  std::string work_folder;  // ends in "\"
};

// Entry actions, as the manifest states them ("File<n>Flag"); any other number does
// nothing.
inline constexpr int kActionNone = 0;
inline constexpr int kActionPatch = 1;
inline constexpr int kActionReplace = 2;
inline constexpr int kActionDelete = 3;
inline constexpr int kActionReplaceToo = 4;  // replaces, exactly as kActionReplace

// Whether an action changes its Dest's file (1 to 4).
inline constexpr bool IsFileAction(int action) { return action >= kActionPatch && action <= kActionReplaceToo; }

// Manifest values are read into buffers of 255 characters.
inline constexpr std::size_t kManifestValueBufferSize = 255;

// Reads entry `number` of a section: returns its action ("File<n>Flag", 0 when missing).
// An action of 0 reads nothing else, so `dest` and `chunk_path` keep what they held;
// otherwise "File<n>Dest" is read into `dest` (at most 254 characters, empty when
// missing), and unless the action is a deletion the chunk path becomes the work folder
// followed by "File<n>CAB".
int ReadManifestEntry(const StagedManifest& manifest, std::string_view section,
                      std::int16_t number, std::string& dest, std::string& chunk_path);

}  // namespace qz
