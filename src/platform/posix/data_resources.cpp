// Implements the "DATA" part of platform/resources.h: the bytes the package object embeds
// in the executable. Apart from resources.cpp because only an executable with a package
// object has the table: a program that loads texts alone must not need it. A handle is
// the entry's position in the table plus one, so that 0 stays the empty handle; loading
// and locking cannot fail.
#include "platform/posix/data_resource_table.h"
#include "platform/resources.h"

namespace qz::platform {

namespace {
const posix::DataResourceEntry* EntryOf(std::intptr_t handle) {
  if (handle <= 0 || static_cast<std::size_t>(handle) > posix::kDataResourceCount) return nullptr;
  return &posix::kDataResources[handle - 1];
}
}  // namespace

DataResource FindDataResource(unsigned id) {
  for (std::size_t i = 0; i < posix::kDataResourceCount; ++i) {
    if (posix::kDataResources[i].id == id) return DataResource(static_cast<std::intptr_t>(i + 1));
  }
  return {};
}

LoadedDataResource LoadDataResource(DataResource resource) {
  return EntryOf(resource.value()) ? LoadedDataResource(resource.value()) : LoadedDataResource();
}

std::uint32_t DataResourceSize(DataResource resource) {
  const posix::DataResourceEntry* entry = EntryOf(resource.value());
  return entry ? static_cast<std::uint32_t>(entry->end - entry->begin) : 0;
}

const std::uint8_t* DataResourceBytes(LoadedDataResource resource) {
  const posix::DataResourceEntry* entry = EntryOf(resource.value());
  return entry ? entry->begin : nullptr;
}

void ReleaseDataResource(LoadedDataResource /*resource*/) {
  // The embedded bytes are part of the executable image; there is nothing to release.
}

}  // namespace qz::platform
