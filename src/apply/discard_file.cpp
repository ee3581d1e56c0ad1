#include "apply/discard_file.h"

#include <cstdint>

#include "platform/files.h"

namespace qz {

namespace pf = qz::platform;

bool DiscardFile(const std::string& path) {
  // The deletion comes first: nearly every file discarded exists and is writable, and a
  // lookup and an attribute change before each would double the cost of a large update's
  // commit.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (pf::DeleteFile(path)) return true;
    const std::uint32_t error = pf::LastError();
    if (error == pf::kErrorFileNotFound || error == pf::kErrorPathNotFound) return true;
    // Whether the attribute could be cleared, the second deletion tells.
    static_cast<void>(pf::SetAttributesNormal(path));
  }
  return !pf::PathExists(path);
}

}  // namespace qz
