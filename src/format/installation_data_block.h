// The installation-data block of the main executable: 256 bytes that begin with a fixed
// marker and differ from one installation to another. Wherever the updater needs the
// executable's build-defined content it puts a fixed template in the block's place: the
// base-build check sums the executable with the verification template there, and the
// walk writes the blank template into it before the executable is delta-patched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qz {

inline constexpr std::string_view kInstallationDataMarker = "CMIFAKMJSPLSDSM";
inline constexpr std::size_t kInstallationDataSize = 256;

using InstallationDataBlock = std::array<std::uint8_t, kInstallationDataSize>;

[[nodiscard]] const InstallationDataBlock& VerificationTemplate();
[[nodiscard]] const InstallationDataBlock& BlankTemplate();

// The first position of the marker among the first n bytes (see FindMarker).
[[nodiscard]] std::optional<std::size_t> FindInstallationDataMarker(const std::uint8_t* data, std::size_t n);

}  // namespace qz
