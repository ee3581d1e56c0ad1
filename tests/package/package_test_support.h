// Helpers of the package tests: payloads put together record by record, and the
// embedded resources' bytes.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/resources.h"
#include "scratch_folder.h"

namespace qz::test {

// A payload of length-prefixed records.
inline Bytes LittleEndian32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline Bytes Record(const Bytes& content) {
  return Concat({LittleEndian32(static_cast<std::uint32_t>(content.size())), content});
}

// The bytes of an embedded "DATA" resource of this executable.
inline Bytes EmbeddedResource(unsigned id) {
  const platform::DataResource resource = platform::FindDataResource(id);
  const platform::LoadedDataResource loaded = platform::LoadDataResource(resource);
  const std::uint8_t* bytes = platform::DataResourceBytes(loaded);
  if (bytes == nullptr) return {};
  Bytes copy(bytes, bytes + platform::DataResourceSize(resource));
  platform::ReleaseDataResource(loaded);
  return copy;
}

// The chunk file of the record at position k (from 0) in the work folder.
inline std::string ChunkPath(const std::string& work_folder, int k) {
  return work_folder + "temp" + std::to_string(k + 2) + ".cab";
}

}  // namespace qz::test
