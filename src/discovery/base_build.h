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
#include "format/base_build_sum.h"

namespace qz {

struct AcceptedBaseBuild {
  std::uint32_t sum;
  int variant_number;
};

// The base builds the updater has always known: what a package accepts when it names no
// base builds of its own.
[[nodiscard]] std::span<const AcceptedBaseBuild> KnownBaseBuilds();

// What the installed main executable is to the package.
enum class InstalledBuildKind {
  kAccepted,         // a base build the package updates
  kAlreadyUpdated,   // the very build the package leaves installed: nothing to do
  kRefused,          // not located, unreadable or unknown (a message box has said so)
};

struct InstalledBuild {
  InstalledBuildKind kind = InstalledBuildKind::kRefused;
  int variant_number = 0;  // of the accepted sum: the package variant that staging stages
};

// Finds "Orvane7.exe" from the Tools_Dir value (HKEY_CURRENT_USER first, then
// HKEY_LOCAL_MACHINE: the value names the Tools folder, whose parent holds the program;
// a value ending in a backslash names the folder that holds it), reads it whole and
// checks its base-build sum: `updated_sum`, the sum of the main executable the package
// leaves installed, says the installation already holds the package's build (nothing is
// shown); a sum of `accepted` is a base build to update, with its variant number. Anything
// else is refused after one message box (caption "Orvane Error").
[[nodiscard]] InstalledBuild VerifyBaseBuild(const RegistryReader& read_value = platform::ReadRegistryValue,
                               std::span<const AcceptedBaseBuild> accepted = KnownBaseBuilds(),
                               std::optional<std::uint32_t> updated_sum = std::nullopt);

}  // namespace qz
