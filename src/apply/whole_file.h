// Reading a small file of the updater's own (the journal, the backup list) whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qz {

// What reading a file whole came to.
struct WholeFile {
  std::optional<std::string> bytes;  // nothing when the file could not be read whole
  bool too_large = false;            // it holds more than the reader takes
};

// The file's bytes, read under an open that shares nothing and that takes only a file that
// is the updater's own: never through a link or a reparse point, never one with other names
// (see OpenMode::kReadExclusiveOwnExisting). Nothing when it cannot be opened or read whole,
// or holds more than `largest` bytes.
[[nodiscard]] WholeFile ReadWholeFile(const std::string& path, std::uint32_t largest = UINT32_MAX);

}  // namespace qz
