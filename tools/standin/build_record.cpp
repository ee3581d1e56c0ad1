#include "build_record.h"

#include <string_view>

namespace qz::standin {

namespace {

constexpr std::size_t kMarkerLength = 20;
constexpr std::size_t kDigitCount = 5;

// The record as the application's file carries it: the build marker, five digits and a
// NUL. The updater stamps the first marker in the file, so this must be the only one:
// the marker to look for is taken from this very array, never written out a second time.
[[gnu::used]] const char kBuildRecord[] = "-##QZ7BUILDSTRING##-00390";

}  // namespace

std::string StampedBuild(const std::string& file_bytes) {
  const std::string_view marker(kBuildRecord, kMarkerLength);
  const std::size_t at = file_bytes.find(marker);
  if (at == std::string::npos) return {};
  return file_bytes.substr(at + kMarkerLength, kDigitCount);
}

}  // namespace qz::standin
