// The update worker: the one thread that changes the installation.
#pragma once

namespace qz {

// The name of the parameter file in the work folder.
inline constexpr const char* kParameterFileName = "QZUpdate.ini";

// The thread routine: marks the run in the update log, walks the manifest, cleans the
// work folder, records the outcome in the parameter file, starts the application again,
// and sets the finish state. The parameter is ignored; the result is always 0.
unsigned long UpdateWorker(void* parameter);

// Deletes every plain file of the work folder but the parameter file.
void CleanWorkFolder();

}  // namespace qz
