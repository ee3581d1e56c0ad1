// Staging: the package's parameter file and manifest written from the executable's
// resources into the work folder, and the payload resource located for the split.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "package/staged_files.h"
#include "platform/files.h"
#include "platform/resources.h"

namespace qz {

// Resources of type "DATA" that make up the package.
inline constexpr unsigned kResourceParameterFile = 1000;
inline constexpr unsigned kResourceManifest = 1001;         // for variant number 200
inline constexpr unsigned kResourcePayload = 1002;          // for variant number 200
inline constexpr unsigned kResourceOtherManifest = 1003;    // for any other variant number
inline constexpr unsigned kResourceOtherPayload = 1004;     // for any other variant number

// The variant number of every accepted base build; the starting value too.
inline constexpr int kDefaultVariant = 200;

// Writes the bytes of "DATA" resource `id` into the file at `path`, made new (an existing
// file loses what it held: the parameter file the [Status] of an earlier run, so that a
// run which then does not finish leaves none, and the outside client never reads an
// earlier run's outcome as this one's; a link at the name is replaced, never written
// through). The resource's bytes once the file was opened (the write's outcome is not
// examined); nothing when the resource is missing or cannot be loaded, or the file cannot
// be opened.
[[nodiscard]] std::optional<std::span<const std::uint8_t>> WriteResourceToFile(unsigned id, std::string_view path);

// The work folder: the temporary folder followed by "QZUpdate\".
[[nodiscard]] std::string WorkFolderPath();

// What staging hands to the start-up sequence.
struct StagedPackage {
  // "temp1.cab [<work folder>]": the manifest's name and the work folder.
  std::string hand_over;
  // The payload resource of the variant, located but not loaded: empty when the
  // executable has none (the split then says so).
  platform::DataResource payload;
  // The staged manifest with its embedded bytes; the split adds the chunks.
  StagedFiles files;
  // The work folder, held from staging on so that it stays the folder the files were
  // staged into (see HoldFolder); kept until the process ends.
  platform::FileHandle work_folder;
};

// Makes the work folder (the temporary folder followed by "QZUpdate\"), writes the
// parameter file "QZUpdate.ini" and the manifest "temp1.cab" of the variant into it, and
// locates the variant's payload resource. Nothing, and nothing shown, when either file
// could not be staged, or when the work folder is a link or a reparse point: any program
// of the user may put one there, and staging through it, and the cleaning after the run,
// would write and delete the files of the folder it leads to. Such a name is left alone.
[[nodiscard]] std::optional<StagedPackage> StagePackage(int variant_number);

}  // namespace qz
