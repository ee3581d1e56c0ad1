// Staging: the package's parameter file and manifest written from the executable's
// resources into the work folder, and the payload resource located for the split.
#pragma once

#include <string>
#include <string_view>

namespace qz {

// Resources of type "DATA" that make up the package.
inline constexpr unsigned kResourceParameterFile = 1000;
inline constexpr unsigned kResourceManifest = 1001;         // for variant number 200
inline constexpr unsigned kResourcePayload = 1002;          // for variant number 200
inline constexpr unsigned kResourceOtherManifest = 1003;    // for any other variant number
inline constexpr unsigned kResourceOtherPayload = 1004;     // for any other variant number

// Results of WriteResourceToFile and StagePackage.
inline constexpr int kStaged = 0;
inline constexpr int kNotStaged = 1;

// Writes the bytes of "DATA" resource `id` over the start of the file at `path`, created
// when missing. An existing file is not truncated: when it is longer than the resource it
// keeps its bytes past the resource's size. kStaged once the file was opened (the write's
// outcome is not examined); kNotStaged when the resource is missing or cannot be loaded,
// or the file cannot be opened.
int WriteResourceToFile(unsigned id, std::string_view path);

// Makes the work folder (the temporary folder followed by "QZUpdate\"), writes the
// parameter file "QZUpdate.ini" and the manifest "temp1.cab" into it, and keeps the
// payload resource in the run state for the split. On kStaged the hand-over text becomes
// "temp1.cab [<work folder>]"; on kNotStaged it is left as it was and nothing is shown.
int StagePackage(std::string& hand_over_text);

}  // namespace qz
