// Expansion of a staged chunk through the LZ expansion library.
#pragma once

#include <string_view>

namespace qz {

// Results of ExpandFile.
inline constexpr int kExpandDone = 0;             // expanded; the source has been deleted
inline constexpr int kExpandIncomplete = 1;       // a read or a write failed, or the data ended
                                                  // short of its declared length; the source stays
inline constexpr int kExpandSourceUnreadable = 2;  // the source could not be opened
inline constexpr int kExpandNoBuffer = 5;         // no copy buffer could be had
inline constexpr int kExpandCannotCreate = -1;     // the destination could not be created

// Expands `source` into `destination` (created or truncated), streaming through one
// 32000-byte buffer. Only a complete expansion deletes the source; after a failure the
// destination may hold a partial or empty file, which the caller deals with.
int ExpandFile(std::string_view source, std::string_view destination);

}  // namespace qz
