// The installation-data block of the main executable: 256 bytes that begin with a fixed
// marker and differ from one installation to another. Wherever the updater needs the
// executable's build-defined content it puts a fixed template in the block's place.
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

// The template laid over the block for the base-build sum, and the one written into
// the file before the executable is delta-patched.
const InstallationDataBlock& VerificationTemplate();
const InstallationDataBlock& BlankTemplate();

// The first position of the marker among the first n bytes (see FindMarker).
std::optional<std::size_t> FindInstallationDataMarker(const std::uint8_t* data, std::size_t n);

// What the blanking replaced, so that it can be put back.
struct SavedInstallationData {
  bool saved = false;
  std::uint64_t position = 0;
  InstallationDataBlock bytes{};
};

// Results of BlankInstallationDataBlock besides 0.
inline constexpr int kBlankOpenFailed = -1;
inline constexpr int kBlankWriteFailed = -198;
inline constexpr int kBlankCloseFailed = -208;

// Writes the blank template over the block of "Orvane7.exe" in the application folder,
// keeping the bytes it replaces in `saved`. 0 also when the file holds no marker, or
// when the block would not lie wholly inside the file (nothing is written then).
int BlankInstallationDataBlock(SavedInstallationData& saved);

// Writes back what the blanking replaced, leaving the file as it was before. True when
// there was nothing to restore or the bytes were written back.
bool RestoreInstallationDataBlock(const SavedInstallationData& saved);

}  // namespace qz
