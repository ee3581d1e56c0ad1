// The names the updater keeps for its own files in the folders it updates, which no
// package may ship as a destination (format/dest_rule.h): the journal of an update in
// progress and the backup folder, in the application folder, and the names beside each
// destination that an update uses: its original kept for a rollback, the copy of the
// original being made, the new file being expanded, the patch's output, the expanded patch.
#pragma once

#include <string_view>

namespace qz {

inline constexpr std::string_view kJournalName = "QZUpdate.journal";
inline constexpr std::string_view kBackupFolderName = "Backup\\";

inline constexpr std::string_view kOriginalSuffix = "~old";
inline constexpr std::string_view kOriginalCopySuffix = "~cpy";
inline constexpr std::string_view kPartialSuffix = "~new";
inline constexpr std::string_view kPatchOutputSuffix = "Temp";
inline constexpr std::string_view kExpandedPatchSuffix = "~pch";

// The suffixes no product's own file ends in, every one but the patch output's: "Temp"
// may well end a product's file name (format/dest_rule.h refuses it only where it meets
// another destination).
inline constexpr std::string_view kWalkOnlySuffixes[] = {kOriginalSuffix, kPartialSuffix, kOriginalCopySuffix,
                                                         kExpandedPatchSuffix};
// Every suffix the walk appends to a destination's name.
inline constexpr std::string_view kWalkSuffixes[] = {kOriginalSuffix, kPartialSuffix, kOriginalCopySuffix,
                                                     kExpandedPatchSuffix, kPatchOutputSuffix};

}  // namespace qz
