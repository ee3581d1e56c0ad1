/*
 * Writes and reads the build record. FormatBuildRecord lays the marker, five zero-padded digits
 * and a NUL into a 26-byte array. CarriedBuild finds the executable's first marker and reads the
 * five digits after it back into a number.
 */
#include "format/build_record.h"

#include <algorithm>
#include <cstdio>

#include "format/manifest_format.h"
#include "format/marker.h"

namespace qz {

namespace {
constexpr std::size_t kDigits = 5;
}  // namespace

std::optional<BuildRecord> FormatBuildRecord(int build) {
  if (build < 0 || build > kMostBuildNumber) return std::nullopt;
  char digits[8];
  // At most 32767, "%05d" gives five digits and a NUL, which fit the 8-byte buffer; 42 becomes
  // "00042".
  std::snprintf(digits, sizeof digits, "%05d", build);
  BuildRecord record{};  // the last byte stays NUL
  std::copy(kBuildMarker.begin(), kBuildMarker.end(), record.begin());
  std::copy(digits, digits + kDigits, record.begin() + kBuildMarker.size());
  return record;
}

std::optional<int> CarriedBuild(std::span<const std::uint8_t> main_executable) {
  const std::optional<std::size_t> marker = FindMarker(main_executable.data(), main_executable.size(), kBuildMarker);
  if (!marker) return std::nullopt;
  const std::size_t digits = *marker + kBuildMarker.size();
  // Fewer than five bytes after the marker means nothing, so the loop never reads past the end.
  if (main_executable.size() < digits + kDigits) return std::nullopt;
  int build = 0;
  for (std::size_t i = digits; i < digits + kDigits; ++i) {
    if (main_executable[i] < '0' || main_executable[i] > '9') return std::nullopt;
    build = build * 10 + (main_executable[i] - '0');
  }
  return build;
}

}  // namespace qz
