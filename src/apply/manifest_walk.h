// The manifest walk: every entry of the manifest applied to its file, section by
// section, then the build number stamped.
#pragma once

#include <string_view>

namespace qz {

// The walk's result when every entry was applied but some did not complete.
inline constexpr int kWalkIncomplete = -2;

// Where a failed entry is recorded: "Error Updating File: <path>\r\n" in this log.
inline constexpr std::string_view kErrorLogName = "RegLog.txt";

// Walks the manifest and stamps the build number. The stamping's result when it is
// nonzero; otherwise kWalkIncomplete when an entry failed; otherwise 0.
int ApplyManifest();

}  // namespace qz
