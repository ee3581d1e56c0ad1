// The build record the main executable carries: the build marker, the build number as
// five zero-padded digits, a NUL. The updater writes it when it installs a build
// (apply/build_stamp.h); the package tool reads it to tell which build a tree holds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qz {

// The executable carries its build number right after this marker.
inline constexpr std::string_view kBuildMarker = "-##QZ7BUILDSTRING##-";

// The 26-byte build record: the marker, the number as five zero-padded digits, a NUL.
using BuildRecord = std::array<std::uint8_t, 26>;

// The record for a build number from 0 to 32767; nothing for any other number.
[[nodiscard]] std::optional<BuildRecord> FormatBuildRecord(int build);

// The build number a main executable carries: the five digits after its first build
// marker, found where the updater finds the marker; nothing without a marker or digits.
[[nodiscard]] std::optional<int> CarriedBuild(std::span<const std::uint8_t> main_executable);

}  // namespace qz
