/*
 * Reads one of the updater's own small files whole, waiting out other programs' brief holds on it.
 */
#include "apply/whole_file.h"

#include <utility>

#include "common/held_files.h"
#include "platform/files.h"
#include "platform/scoped_file.h"

namespace qz {

namespace pf = qz::platform;

WholeFile ReadWholeFile(const std::string& path, std::uint32_t largest) {
  // Read only: the close tells nothing.
  const pf::ScopedFile file(OpenFileWaitingOutHolds(path, pf::OpenMode::kReadExclusiveOwnExisting));
  if (!file.valid()) return {};
  const std::uint32_t size = pf::FileSize(file.get());
  // Checked before any byte is read.
  if (size > largest) return {.bytes = std::nullopt, .too_large = true};
  std::string text(size, '\0');
  // An empty file skips the read and gives an empty string, not nothing.
  if (!text.empty() && !pf::ReadExact(file.get(), text.data(), size)) return {};
  return {.bytes = std::move(text)};
}

}  // namespace qz
