#include "apply/whole_file.h"

#include <utility>

#include "platform/files.h"

namespace qz {

namespace pf = qz::platform;

WholeFile ReadWholeFile(const std::string& path, std::uint32_t largest) {
  pf::FileHandle file = pf::OpenFile(path, pf::OpenMode::kReadExclusiveOwnExisting);
  if (!file.valid()) return {};
  const std::uint32_t size = pf::FileSize(file);
  if (size > largest) {
    static_cast<void>(pf::CloseFile(file));  // read only
    return {.bytes = std::nullopt, .too_large = true};
  }
  std::string text(size, '\0');
  const auto read = text.empty() ? std::optional<std::uint32_t>(0) : pf::ReadFile(file, text.data(), size);
  static_cast<void>(pf::CloseFile(file));  // read only
  if (!read || *read != text.size()) return {};
  return {.bytes = std::move(text)};
}

}  // namespace qz
