// What a manifest's Dest may be: a name relative to its section's folder that stays in
// that folder and that Windows can create as it is spelt, together with the names the
// walk puts beside it. Pure: the package tool checks a package with the same rule that
// the updater applies, so nothing here touches the system.
//
// Allowed: names separated by single backslashes ("Filters\Blur.flt"), one leading
// backslash ("\Presets\Default.ini", which the walk joins as a doubled separator), blanks
// inside names, any byte from 0x80 up (the ANSI code page's letters).
#pragma once

#include <string_view>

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
};

// The first rule the Dest breaks, in the order of the enumeration; kNone when it breaks
// none.
DestRefusal CheckDest(std::string_view dest);

// What is wrong with a Dest, as the end of a sentence that names it ("... is empty").
const char* DescribeDestRefusal(DestRefusal refusal);

}  // namespace qz
