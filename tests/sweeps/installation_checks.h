// The checks of what a run of the updater left in the demo installation. Each failed check
// is named, with what it found:
//   destination     every file of the installation holds exactly its old or its new bytes:
//                   never missing where it should be there, never partial, never other bytes
//   leftover        no other file in the application folders (the backup folder aside):
//                   no "<name>~new", "<name>~old", "Temp", ".tmp" or any other name the
//                   demo does not have
//   backup          every file of the backup folder is the log (Log.txt) or an original,
//                   byte for byte, under its own name; no folder in it
//   all-or-nothing  the installation is wholly old or wholly new
//   status          [Status] "CurStat" of the parameter file is "3" exactly when the
//                   installation is wholly new
//   complete        (after a second run) the installation is wholly new and "CurStat" is "3"
// The application's report (Orvane7.report.txt, written by the stand-in that the update
// starts again) is not part of the installation and is left out.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "demo_expectations.h"

namespace qz::sweep {

struct CheckFailure {
  std::string check;   // the check's name, as above
  std::string detail;  // what it found
};

// What the installation in `prefix` must be: at least consistent, or the update complete.
enum class Expected { kConsistent, kComplete };

std::vector<CheckFailure> CheckInstallation(const DemoExpectations& demo, const std::filesystem::path& prefix,
                                            Expected expected);

}  // namespace qz::sweep
