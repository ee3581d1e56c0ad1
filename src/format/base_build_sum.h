// The base-build sum of a main executable: what tells one build of it from another
// whatever its installation holds in the installation-data block. The updater checks the
// installed file's sum against the ones a package accepts (discovery/base_build.h); the
// package tool computes the sums a package accepts and leaves installed with the same
// function.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace qz {

// The signed byte sum of all the bytes with the verification template in place of the
// installation-data block (at the first marker). Nothing when the bytes hold no marker,
// or when the block would not lie wholly inside them.
[[nodiscard]] std::optional<std::uint32_t> BaseBuildSum(std::span<const std::uint8_t> bytes);

}  // namespace qz
