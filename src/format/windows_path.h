// When two spellings name the same Windows path: letter case does not count (ascii.h), and
// neither does a run of separators, which Windows reads as one ("Tools\\Data.bin" is
// "TOOLS\data.bin"). The key is what tables of paths are kept by.
#pragma once

#include <string>
#include <string_view>

#include "format/ascii.h"

namespace qz {

inline std::string WindowsPathKey(std::string_view path) {
  std::string key;
  key.reserve(path.size());
  for (const char c : path) {
    if (c == '\\' && !key.empty() && key.back() == '\\') continue;
    key += LowerAscii(c);
  }
  return key;
}

}  // namespace qz
