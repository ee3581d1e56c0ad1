/*
 * Picks the accepted base builds: the package's own sums when it names any, otherwise the known
 * builds.
 */
#include "package/package_base_builds.h"

#include <vector>

#include "package/package_constants.h"
#include "package/staging.h"

namespace qz {

std::span<const AcceptedBaseBuild> PackageBaseBuilds() {
  if (kPackageAcceptedSums.empty()) return KnownBaseBuilds();
  // Built once on first call and kept, so the returned span stays valid.
  static const std::vector<AcceptedBaseBuild> named = [] {
    std::vector<AcceptedBaseBuild> builds;
    for (const std::uint32_t sum : kPackageAcceptedSums) builds.push_back({sum, kDefaultVariant});
    return builds;
  }();
  return named;
}

}  // namespace qz
