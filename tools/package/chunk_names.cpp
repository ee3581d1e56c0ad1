/*
 * Maps a chunk file's name back to the payload record position it stands for, the reverse of
 * ChunkName, matching letters as the file system does.
 */
#include "chunk_names.h"

#include <algorithm>
#include <charconv>

#include "format/ascii.h"

namespace qz::package_tool {

namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::optional<int> ChunkPosition(std::string_view name) {
  constexpr std::string_view kPrefix = "temp";
  constexpr std::string_view kSuffix = ".cab";
  // The size check makes sure the suffix test reads inside the name.
  if (!StartsWithIgnoringCase(name, kPrefix) || name.size() < kPrefix.size() + kSuffix.size() ||
      !StartsWithIgnoringCase(name.substr(name.size() - kSuffix.size()), kSuffix)) {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  // "temp02.cab" is another file than "temp2.cab".
  if (digits.empty() || digits.front() == '0') return std::nullopt;
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // This refuses a sign from_chars took, such as "-1", and any number below kFirstChunkNumber. For
  // example, "TEMP3.CAB" gives 3 - 2 = 1, while "temp1.cab" gives nothing.
  if (error != std::errc() || end != digits.data() + digits.size() || number < kFirstChunkNumber) {
    return std::nullopt;
  }
  return number - kFirstChunkNumber;
}

}  // namespace qz::package_tool
