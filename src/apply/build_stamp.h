// Stamping the package's build number into the main executable.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/update_result.h"
#include "format/build_record.h"

namespace qz {

// Overwrites the first build marker of the main executable at `path` with the build
// record of `build`: kComplete, or kStampNotDone, kStampWriteFailed or kStampCloseFailed.
// kComplete also when there is no such file (after a beep and a warning) or it holds no
// marker; a file that is there but cannot be opened or read is kStampNotDone.
[[nodiscard]] UpdateResult StampBuildNumber(std::string_view path, int build);

}  // namespace qz
