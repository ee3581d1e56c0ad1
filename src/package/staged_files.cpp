#include "package/staged_files.h"

#include <algorithm>
#include <vector>

#include "common/held_files.h"
#include "format/windows_path.h"

namespace qz {

namespace pf = qz::platform;

namespace {

// Reads the whole file through the handle and compares; one byte past the expected length
// is asked for, so that a longer file does not pass.
bool HoldsExactly(pf::FileHandle file, std::span<const std::uint8_t> expected) {
  constexpr std::uint32_t kChunk = 1 << 16;
  std::vector<std::uint8_t> buffer(kChunk);
  std::size_t at = 0;
  for (;;) {
    const std::optional<std::uint32_t> read = pf::ReadFile(file, buffer.data(), kChunk);
    if (!read) return false;
    if (*read == 0) return at == expected.size();
    if (*read > expected.size() - at ||
        !std::equal(buffer.begin(), buffer.begin() + *read, expected.begin() + static_cast<std::ptrdiff_t>(at))) {
      return false;
    }
    at += *read;
  }
}

}  // namespace

void StagedFiles::Add(std::string_view path, std::span<const std::uint8_t> bytes) {
  files_[WindowsPathKey(path)] = bytes;
}

std::optional<std::span<const std::uint8_t>> StagedFiles::Find(std::string_view path) const {
  const auto found = files_.find(WindowsPathKey(path));
  if (found == files_.end()) return std::nullopt;
  return found->second;
}

pf::ScopedFile HoldIntact(const StagedFiles& staged, std::string_view path) {
  const std::optional<std::span<const std::uint8_t>> expected = staged.Find(path);
  if (!expected) return {};
  pf::ScopedFile held(OpenFileWaitingOutHolds(path, pf::OpenMode::kReadShareReadExisting));
  // One that holds anything else is let go (held for reading only, its close tells nothing).
  if (!held.valid() || !HoldsExactly(held.get(), *expected)) return {};
  return held;
}

}  // namespace qz
