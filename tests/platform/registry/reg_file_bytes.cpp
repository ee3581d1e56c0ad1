/*
 * Encodes UTF-16 text as little-endian byte pairs after an FF FE mark, putting a CR before each
 * LF.
 */
#include "imported_registry.h"

namespace qz::test {

std::string RegFileBytes(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  const auto put = [&bytes](char16_t unit) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  };
  for (char16_t unit : text) {
    if (unit == u'\n') put(u'\r');
    put(unit);
  }
  return bytes;
}

}  // namespace qz::test
