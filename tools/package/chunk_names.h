// The names of the chunk files that the updater splits the payload into: the record at
// position k (from 0) becomes "temp<k+2>.cab" ("temp1.cab" is the manifest itself).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qz::package_tool {

inline constexpr int kFirstChunkNumber = 2;

inline std::string ChunkName(int record_position) {
  return "temp" + std::to_string(record_position + kFirstChunkNumber) + ".cab";
}

// The record position that a chunk name stands for, as the system finds the file: letter
// case does not count, the number is plain decimal. Nothing for any other name.
std::optional<int> ChunkPosition(std::string_view name);

}  // namespace qz::package_tool
