// Implements the posix backend's view of the dialog template: its caption and the
// initial texts of its two text lines, taken by the build from the same template the
// Windows build compiles.
#pragma once

namespace qz::platform::posix {

extern const char* const kDialogCaption;
extern const char* const kDialogInitialTexts[2];

}  // namespace qz::platform::posix
