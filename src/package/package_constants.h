// The values that the embedded package fixes for the program. They are compiled into
// the package object of each executable (cmake/QZPackage.cmake), derived from the package
// folder when the package is embedded.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace qz {

// The total the dialog shows while the payload is split: the number of payload records
// plus one, so that the bar ends one step short of full.
extern const std::int16_t kPackageChunkTotal;

// The build number that the package brings ([Build] "version" of its parameter file),
// 0 to 32767; stamped into the main executable.
extern const std::int16_t kPackageBuild;

// The base-build sums of the main executables the package updates (its accepted-builds.txt);
// empty when the package names none, and then it updates the builds the updater has
// always known.
extern const std::span<const std::uint32_t> kPackageAcceptedSums;

// The base-build sum of the main executable that the package leaves installed (its
// updated-build.txt): an installation whose main executable has it already holds the
// package's build. Nothing when the package does not say.
extern const std::optional<std::uint32_t> kPackageUpdatedSum;

}  // namespace qz
