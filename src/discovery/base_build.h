// Base-build verification: the installed main executable must be a build this package
// was made for. Its bytes are summed with the verification template laid over the
// installation-data block (whose content differs from one installation to another), and
// the sum must be one of the accepted ones; the accepted sum also chooses the variant of
// the package that staging uses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "discovery/installed_folders.h"

namespace qz {

struct AcceptedBaseBuild {
  std::uint32_t sum;
  int variant_number;
};

// The base builds the updater has always known: what a package accepts when it names no
// base builds of its own.
std::span<const AcceptedBaseBuild> KnownBaseBuilds();

// The base-build sum of a main executable's bytes: the signed byte sum of all of them
// with the verification template in place of the installation-data block (at the first
// marker). Nothing when the bytes hold no marker, or when the block would not lie wholly
// inside them.
std::optional<std::uint32_t> BaseBuildSum(std::span<const std::uint8_t> bytes);

// Finds "Orvane7.exe" from the Tools_Dir value (HKEY_CURRENT_USER first, then
// HKEY_LOCAL_MACHINE: the value names the Tools folder, whose parent holds the program;
// a value ending in a backslash names the folder that holds it), reads it whole and
// checks its base-build sum against `accepted`. The variant number of the accepted sum (the
// package variant that staging stages); nothing after one message box (caption "Orvane
// Error").
std::optional<int> VerifyBaseBuild(const RegistryReader& read_value = platform::ReadRegistryValue,
                                   std::span<const AcceptedBaseBuild> accepted = KnownBaseBuilds());

}  // namespace qz
