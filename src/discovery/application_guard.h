// The running-application guard: the first step of a run. It takes the application's
// start-up mutex, so that the application cannot start while the updater runs, and then
// looks for the application's main window.
#pragma once

#include "discovery/application_mutexes.h"
#include "platform/named_mutex.h"
#include "platform/window_list.h"

namespace qz {

// Takes the start-up mutex (TakeStartUpMutex) into `startup_mutex`, which the caller
// keeps until the process ends; then whether a window of the application exists. Also
// true when the limit ran out while another process held the start-up mutex.
[[nodiscard]] bool IsApplicationRunning(platform::MutexHandle& startup_mutex, WaitLimit limit = kNoWaitLimit);

// The first top-level window whose class is the application's, letter case counting;
// an invalid handle when there is none.
[[nodiscard]] platform::WindowHandle FindApplicationWindow();

}  // namespace qz
