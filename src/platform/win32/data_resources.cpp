// Implements the Windows specific portion of the "DATA" resource services: the
// executable's own resources through the system's resource functions.
#include "platform/resources.h"

#include <windows.h>

namespace qz::platform {

namespace {
// A null module handle names the executable that started the process.
constexpr HMODULE kThisExecutable = nullptr;

HRSRC AsResourceInfo(DataResource resource) { return reinterpret_cast<HRSRC>(resource.value()); }
HGLOBAL AsLoaded(LoadedDataResource resource) {
  return reinterpret_cast<HGLOBAL>(resource.value());
}
}  // namespace

DataResource FindDataResource(unsigned id) {
  // "DATA" is a type name, so it is passed as a text, the id as an integer resource name.
  const HRSRC info = FindResourceA(kThisExecutable, MAKEINTRESOURCEA(id), "DATA");
  return DataResource(reinterpret_cast<std::intptr_t>(info));
}

LoadedDataResource LoadDataResource(DataResource resource) {
  if (!resource.found()) return {};
  return LoadedDataResource(
      reinterpret_cast<std::intptr_t>(LoadResource(kThisExecutable, AsResourceInfo(resource))));
}

std::uint32_t DataResourceSize(DataResource resource) {
  if (!resource.found()) return 0;
  return SizeofResource(kThisExecutable, AsResourceInfo(resource));
}

const std::uint8_t* DataResourceBytes(LoadedDataResource resource) {
  if (!resource.loaded()) return nullptr;
  return static_cast<const std::uint8_t*>(LockResource(AsLoaded(resource)));
}

void ReleaseDataResource(LoadedDataResource resource) {
  if (resource.loaded()) FreeResource(AsLoaded(resource));
}

}  // namespace qz::platform
