// The base builds that the embedded package updates: the sums it names, each selecting the
// one variant the package has, or, when it names none, the builds the updater has always
// known. An update made from an installation tree names the sum of that tree's main
// executable, so that an installation an earlier update left behind is accepted by the
// next one.
#pragma once

#include <span>

#include "discovery/base_build.h"

namespace qz {

std::span<const AcceptedBaseBuild> PackageBaseBuilds();

}  // namespace qz
