// Reading a small file of the updater's own (the journal, the backup list) whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qz {

// The file's bytes, read under an open that shares nothing; nothing when it cannot be
// opened or read whole, or holds more than `largest` bytes.
std::optional<std::string> ReadWholeFile(const std::string& path, std::uint32_t largest = UINT32_MAX);

}  // namespace qz
