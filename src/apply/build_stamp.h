// Stamping the package's build number into the main executable.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/update_result.h"

namespace qz {

// The executable carries its build number right after this marker.
inline constexpr std::string_view kBuildMarker = "-##QZ7BUILDSTRING##-";

// The 26-byte build record: the marker, the number as five zero-padded digits, a NUL.
using BuildRecord = std::array<std::uint8_t, 26>;

// The record for a build number from 0 to 32767; nothing for any other number.
[[nodiscard]] std::optional<BuildRecord> FormatBuildRecord(int build);

// Overwrites the first build marker of the main executable at `path` with the build
// record of `build`: kComplete, or kStampNotDone, kStampWriteFailed or kStampCloseFailed.
// kComplete also when there is no such file (after a beep and a warning) or it holds no
// marker; a file that is there but cannot be opened or read is kStampNotDone.
[[nodiscard]] UpdateResult StampBuildNumber(std::string_view path, int build);

}  // namespace qz
