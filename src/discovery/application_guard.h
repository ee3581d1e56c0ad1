// The running-application guard: the first step of a run. It takes the application's
// start-up mutex, so that the application cannot start while the updater runs, and then
// looks for the application's main window.
#pragma once

#include <string_view>

#include "platform/window_list.h"

namespace qz {

// The application's start-up mutex: the application holds it while it starts.
inline constexpr std::string_view kStartUpMutexName = "Orvane7StartUp";
// The window class of the application's main window.
inline constexpr std::string_view kApplicationWindowClass = "QZ7AplClass";

// Waits until no other process holds the start-up mutex and takes it for the calling
// thread, which keeps it until the process ends; then 1 when a window of the application
// exists, else 0. A mutex that cannot be opened or waited for is passed over.
int IsApplicationRunning();

// The first top-level window whose class is the application's, letter case counting;
// an invalid handle when there is none.
platform::WindowHandle FindApplicationWindow();

}  // namespace qz
