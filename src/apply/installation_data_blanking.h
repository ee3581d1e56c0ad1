// Blanking the main executable's installation-data block before it is delta-patched (the
// patch was made against the blank block), and putting it back when the patch fails.
#pragma once

#include <cstdint>
#include <string_view>

#include "format/installation_data_block.h"

namespace qz {

// What the blanking replaced, so that it can be put back.
struct SavedInstallationData {
  bool saved = false;
  std::uint64_t position = 0;
  InstallationDataBlock bytes{};
};

enum class BlankingResult {
  kDone,         // blanked, or nothing to blank (no marker, or no whole block in the file)
  kOpenFailed,   // not opened (warned), or no search buffer could be had
  kWriteFailed,  // the template could not be written (warned)
  kCloseFailed,  // the file could not be closed after the write (warned)
};

// Writes the blank template over the block of the main executable at `path`, keeping the
// bytes it replaces in `saved`. A file whose block would run past its end is left alone.
[[nodiscard]] BlankingResult BlankInstallationDataBlock(std::string_view path, SavedInstallationData& saved);

// Writes back what the blanking replaced, leaving the file as it was before. True when
// there was nothing to restore or the bytes were written back.
[[nodiscard]] bool RestoreInstallationDataBlock(std::string_view path, const SavedInstallationData& saved);

}  // namespace qz
