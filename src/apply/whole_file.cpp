#include "apply/whole_file.h"

#include "platform/files.h"

namespace qz {

namespace pf = qz::platform;

std::optional<std::string> ReadWholeFile(const std::string& path, std::uint32_t largest) {
  pf::FileHandle file = pf::OpenFile(path, pf::OpenMode::kReadExclusiveExisting);
  if (!file.valid()) return std::nullopt;
  const std::uint32_t size = pf::FileSize(file);
  if (size > largest) {
    static_cast<void>(pf::CloseFile(file));  // read only
    return std::nullopt;
  }
  std::string text(size, '\0');
  const auto read = text.empty() ? std::optional<std::uint32_t>(0) : pf::ReadFile(file, text.data(), size);
  static_cast<void>(pf::CloseFile(file));  // read only
  if (!read || *read != text.size()) return std::nullopt;
  return text;
}

}  // namespace qz
