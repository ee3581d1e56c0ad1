// The application's two named mutexes, as the updater uses them: the start-up mutex,
// taken by the running-application guard and held until the process ends, so that the
// application cannot start while the update runs; and the waits of the start-up sequence
// until the application has let go of both.
#pragma once

#include <string_view>

#include "platform/named_mutex.h"

namespace qz {

// Waits until no other process holds the start-up mutex and takes it for the calling
// thread. The handle is handed to the caller, who keeps it open and the mutex held until
// the process ends. An invalid handle when the mutex cannot be opened or waited for.
platform::MutexHandle TakeStartUpMutex();

// Waits until no other process holds the named mutex, then gives back this wait's hold
// and closes the handle. A mutex that cannot be created or opened is not waited for. A
// thread that already owns the mutex (the start-up mutex) passes at once.
void WaitForApplicationMutex(std::string_view name);

}  // namespace qz
