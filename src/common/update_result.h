// The outcome of an update as the parameter file's [Status] reports it to the outside
// client: "CurStat" 3 for a complete update, otherwise "CurStat" 4 and "ErrorCode" the
// number of the failure. These numbers are read outside this program; they are declared
// here and nowhere else.
#pragma once

#include <string_view>

namespace qz {

enum class UpdateResult : int {
  kComplete = 0,             // the installation holds the package's build (updated now, or
                             // already)
  kStampNotDone = -1,        // the main executable could not be opened, read or searched
  kWalkIncomplete = -2,      // nothing changed, or every change was undone: an entry failed,
                             // or the walk could not begin (its manifest, its journal)
  kUndoIncomplete = -3,      // an update (this one, or an earlier one cut off) could not
                             // be undone wholly: its journal stays, and the next run
                             // finishes it before anything else
  kJournalDamaged = -4,      // the journal of an earlier update is damaged or names
                             // files outside the installation: nothing was changed, and
                             // it stays for a person to look at
  kNotEnoughSpace = -112,    // a volume had too little free space: nothing was changed
  kStampWriteFailed = -198,  // the build record could not be written
  kStampCloseFailed = -208,  // the main executable could not be closed after stamping
};

// The [Status] section and its keys and values.
inline constexpr std::string_view kStatusSection = "Status";
inline constexpr std::string_view kCurStatKey = "CurStat";
inline constexpr std::string_view kErrorCodeKey = "ErrorCode";
inline constexpr std::string_view kCurStatComplete = "3";
inline constexpr std::string_view kCurStatFailed = "4";

}  // namespace qz
