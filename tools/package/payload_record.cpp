/*
 * Compresses the content as SZDD and keeps that form when it is no larger, or when the plain
 * content starts with the SZDD magic; otherwise it returns the plain bytes.
 */
#include "payload_record.h"

#include "format/szdd_decoder.h"
#include "szdd_encoder.h"

namespace qz::package_tool {

std::vector<std::uint8_t> StoredRecord(std::span<const std::uint8_t> content, char missing_char) {
  std::vector<std::uint8_t> compressed = szdd::EncodeSzdd(content, missing_char);
  if (content.size() >= compressed.size() || qz::BeginsWithSzddMagic(content)) {
    return compressed;
  }
  return std::vector<std::uint8_t>(content.begin(), content.end());
}

}  // namespace qz::package_tool
