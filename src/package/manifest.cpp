/*
 * Reads one numbered entry of the staged manifest's profile file, going only as far as its action
 * needs: the action first, then the destination, then the chunk path.
 */
#include "package/manifest.h"

#include "common/text.h"
#include "platform/profile.h"

namespace qz {

namespace pf = qz::platform;

namespace {
// Paths composed during the walk have room for 2047 characters.
constexpr std::size_t kPathBufferSize = 2048;
}  // namespace

int ReadManifestEntry(const StagedManifest& manifest, std::string_view section,
                      std::int16_t number, std::string& dest, std::string& chunk_path) {
  const int action = pf::ReadProfileInt(section, ManifestEntryKey(number, kEntryActionField), 0, manifest.path);
  // A missing or zero action stops here, so the caller's dest and chunk_path keep whatever they
  // held before.
  if (action == kActionNone) return action;
  dest = pf::ReadProfileString(section, ManifestEntryKey(number, kEntryDestField), "", kManifestValueBufferSize,
                               manifest.path);
  // A deletion names no chunk, so chunk_path is left as it was.
  if (action == kActionDelete) return action;
  const std::string chunk_name = pf::ReadProfileString(
      section, ManifestEntryKey(number, kEntryChunkField), "", kManifestValueBufferSize, manifest.path);
  // Chunk names are relative to the work folder; the joined path is cut to the walk's path buffer
  // size.
  chunk_path = CutToBuffer(manifest.work_folder + chunk_name, kPathBufferSize);
  return action;
}

}  // namespace qz
