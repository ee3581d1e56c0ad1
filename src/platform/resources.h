// Resources of the executable: the string table and the resources of type "DATA".
#pragma once

#include <cstdint>
#include <string>

namespace qz::platform {

// Loads a text of the string table into a buffer of `buffer_size` characters: cut to
// buffer_size - 1 characters; empty when the id is not in the table.
std::string LoadText(unsigned id, std::size_t buffer_size = 2000);

// A resource of type "DATA" (a type name, not a number) as located by FindDataResource:
// empty when the executable has no such resource.
class DataResource {
 public:
  DataResource() = default;
  explicit DataResource(std::intptr_t value) : value_(value) {}
  bool found() const { return value_ != 0; }
  std::intptr_t value() const { return value_; }

 private:
  std::intptr_t value_ = 0;
};

// A located resource once loaded: empty when loading failed.
class LoadedDataResource {
 public:
  LoadedDataResource() = default;
  explicit LoadedDataResource(std::intptr_t value) : value_(value) {}
  bool loaded() const { return value_ != 0; }
  std::intptr_t value() const { return value_; }

 private:
  std::intptr_t value_ = 0;
};

// Locates the "DATA" resource with the numeric id in the executable itself.
DataResource FindDataResource(unsigned id);

// Loads a located resource; empty when it is not found or cannot be loaded.
LoadedDataResource LoadDataResource(DataResource resource);

// The located resource's size in bytes; 0 for an empty handle.
std::uint32_t DataResourceSize(DataResource resource);

// The first of the loaded resource's bytes, mapped with the executable and valid until
// the process ends (never a copy); nullptr when the bytes cannot be had.
const std::uint8_t* DataResourceBytes(LoadedDataResource resource);

// Releases a loaded resource. The bytes stay mapped: the system keeps the executable's
// resources in memory for the life of the process.
void ReleaseDataResource(LoadedDataResource resource);

}  // namespace qz::platform
