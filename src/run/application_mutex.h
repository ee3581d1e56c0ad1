// The start-up sequence's waits for the application to let go of its named mutexes.
#pragma once

#include <string_view>

namespace qz {

// The application's running mutex: the application holds it while it runs.
inline constexpr std::string_view kRunningMutexName = "Orvane7PatchableRunning";

// Waits until no other process holds the named mutex, then gives back this wait's hold
// and closes the handle. A mutex that cannot be created or opened is not waited for.
void WaitForApplicationMutex(std::string_view name);

}  // namespace qz
