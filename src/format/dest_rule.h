// What a manifest's Dest may be: a name relative to its section's folder that stays in
// that folder and that Windows can create as it is spelt, together with the names the
// walk puts beside it, and none of the names the updater keeps for its own files. Pure:
// the package tool checks a package with the same rule that the updater applies, so
// nothing here touches the system.
//
// Allowed: names separated by single backslashes ("Filters\Blur.flt"), one leading
// backslash ("\Presets\Default.ini", which the walk joins as a doubled separator), blanks
// inside names, any byte from 0x80 up (the ANSI code page's letters).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

enum class DestRefusal {
  kNone,                 // the Dest is one the updater may apply
  kEmpty,                // names nothing: the destination would be the folder itself
  kCutByReader,          // longer than the manifest reader's buffer holds; it would be cut
  kDriveOrUnc,           // "C:..." or "\\server\...": a path outside the section's folder
  kParentSegment,        // a ".." name climbs out of the section's folder
  kEmptyName,            // a doubled backslash inside, or a backslash at the end
  kForbiddenCharacter,   // a control character or one of < > : " / | ? *
  kTrailingDotOrBlank,   // Windows drops a name's trailing dots and blanks: another file
  kDeviceName,           // CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without extension
  kNameTooLong,          // a name, or the last one with the walk's suffix, exceeds 255
  // The updater's own names. A package that shipped one would have the walk change what
  // it keeps to undo the update: its journal, an original set aside for the rollback.
  kJournal,              // "QZUpdate.journal", the journal of the update in progress
  kBackupFolder,         // "Backup" or anything in it: the backup copies, their list, the log
  kWalkSuffix,           // a last name ending in ~old, ~new, ~cpy or ~pch
  kShortNameAlias,       // a name of the 8.3 alias form ("README~1.TXT", "READ~AB3.TXT"),
                         // which may be the second name of another file
  kPatchOutputOfAnother, // another Dest with "Temp" appended (FindPatchOutputClashes)
};

// The first rule the Dest breaks, in the order of the enumeration; kNone when it breaks
// none. Never kPatchOutputOfAnother, which only the whole manifest shows.
[[nodiscard]] DestRefusal CheckDest(std::string_view dest);

// CheckDest without the updater's own names: whether a relative path names a file inside
// its folder that Windows creates as spelt. For names that are not Dests, such as the
// backup list's, whose copies drop the Dest's first folder ("Sub\Backup\A.txt" is copied
// to "Backup\A.txt" in the backup folder).
[[nodiscard]] DestRefusal CheckRelativePath(std::string_view path);

// What is wrong with a Dest, as the end of a sentence that names it ("... is empty").
[[nodiscard]] const char* DescribeDestRefusal(DestRefusal refusal);

// A destination that is another's with "Temp" appended: the name where the patch of
// that other one writes its output, and which its rollback removes. Unlike the other
// suffixes, "Temp" may well end a product's own file name, so a name ending in it is
// refused only where it meets another destination.
struct PatchOutputClash {
  std::size_t output;       // the position of the destination that is the patch output
  std::size_t destination;  // the position of the one whose patch output it is
};

// Every destination of the list that is another's with "Temp" appended, in the list's
// order. The names are compared as Windows resolves them: ASCII letters without regard
// to case, a run of backslashes as one, leading backslashes left out. The updater passes
// the joined paths of a manifest's destinations; the package tool, which does not know
// the folders, the Dests of every section together, since sections' folders come from
// the registry and may be one folder.
[[nodiscard]] std::vector<PatchOutputClash> FindPatchOutputClashes(const std::vector<std::string>& destinations);

}  // namespace qz
