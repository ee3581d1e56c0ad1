// Stamping the package's build number into the main executable.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qz {

// The executable carries its build number right after this marker.
inline constexpr std::string_view kBuildMarker = "-##QZ7BUILDSTRING##-";

// The 26-byte build record: the marker, the number as five zero-padded digits, a NUL.
using BuildRecord = std::array<std::uint8_t, 26>;

// The record for a build number from 0 to 32767; nothing for any other number.
std::optional<BuildRecord> FormatBuildRecord(int build);

// Results of StampBuildNumber besides 0.
inline constexpr int kStampNoBuffer = -1;
inline constexpr int kStampWriteFailed = -198;
inline constexpr int kStampCloseFailed = -208;

// Overwrites the first build marker of "Orvane7.exe" in the application folder with the
// build record of `build`. 0 also when the file cannot be opened (after a beep and a
// warning: the update still counts as done) or holds no marker.
int StampBuildNumber(int build);

}  // namespace qz
