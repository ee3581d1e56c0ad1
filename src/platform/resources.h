// Resources of the executable: the string table and the resources of type "DATA".
#pragma once

#include <cstdint>
#include <string>

#include "platform/opaque_handle.h"

namespace qz::platform {

// Loads a text of the string table into a buffer of `buffer_size` characters: cut to
// buffer_size - 1 characters; empty when the id is not in the table.
[[nodiscard]] std::string LoadText(unsigned id, std::size_t buffer_size = 2000);

// A resource of type "DATA" (a type name, not a number) as located by FindDataResource:
// empty when the executable has no such resource.
class DataResource : public OpaqueHandle<DataResource, 0> {
 public:
  using OpaqueHandle::OpaqueHandle;
  [[nodiscard]] bool found() const { return valid(); }
};

// A located resource once loaded: empty when loading failed.
class LoadedDataResource : public OpaqueHandle<LoadedDataResource, 0> {
 public:
  using OpaqueHandle::OpaqueHandle;
  [[nodiscard]] bool loaded() const { return valid(); }
};

// Locates the "DATA" resource with the numeric id in the executable itself.
[[nodiscard]] DataResource FindDataResource(unsigned id);

// Loads a located resource; empty when it is not found or cannot be loaded.
[[nodiscard]] LoadedDataResource LoadDataResource(DataResource resource);

// The located resource's size in bytes; 0 for an empty handle.
[[nodiscard]] std::uint32_t DataResourceSize(DataResource resource);

// The first of the loaded resource's bytes, mapped with the executable and valid until
// the process ends (never a copy); nullptr when the bytes cannot be had.
[[nodiscard]] const std::uint8_t* DataResourceBytes(LoadedDataResource resource);

// Releases a loaded resource. The bytes stay mapped: the system keeps the executable's
// resources in memory for the life of the process.
void ReleaseDataResource(LoadedDataResource resource);

}  // namespace qz::platform
