// Expansion of a staged chunk through the LZ expansion library.
#pragma once

#include <string_view>

namespace qz {

enum class ExpandResult {
  kDone,              // expanded; the source has been deleted
  kIncomplete,        // a read or a write failed, or the data ended short of its declared
                      // length; the source stays
  kSourceUnreadable,  // the source could not be opened
  kNoBuffer,          // no copy buffer could be had
  kCannotCreate,      // the destination could not be created
};

// Expands `source` into `destination` (created or truncated), streaming through one
// 32000-byte buffer. Only a complete expansion deletes the source; after a failure the
// destination may hold a partial or empty file, which the caller deals with.
ExpandResult ExpandFile(std::string_view source, std::string_view destination);

}  // namespace qz
