#include "package/manifest.h"

#include "common/text.h"
#include "platform/profile.h"
#include "run/run_state.h"

namespace qz {

namespace pf = qz::platform;

namespace {
std::string EntryKey(std::int16_t number, std::string_view field) {
  return "File" + std::to_string(static_cast<int>(number)) + std::string(field);
}
}  // namespace

int ReadManifestEntry(std::string_view section, std::int16_t number, std::string& dest,
                      std::string& chunk_path) {
  const std::string& manifest = TheRun().manifest_path;
  const int action = pf::ReadProfileInt(section, EntryKey(number, "Flag"), 0, manifest);
  if (action == kActionNone) return action;
  dest = pf::ReadProfileString(section, EntryKey(number, "Dest"), "", kManifestValueBufferSize,
                               manifest);
  if (action == kActionDelete) return action;
  const std::string chunk_name = pf::ReadProfileString(
      section, EntryKey(number, "CAB"), "", kManifestValueBufferSize, manifest);
  chunk_path = CutToBuffer(TheRun().folders.work + chunk_name, 2048);
  return action;
}

}  // namespace qz
