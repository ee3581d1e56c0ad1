// Threads.
#pragma once

namespace qz::platform {

using ThreadRoutine = unsigned long (*)(void* parameter);

// Starts a thread with default attributes running `routine(parameter)` at once, and lets
// go of it: it is never joined. False when it could not be created.
[[nodiscard]] bool StartDetachedThread(ThreadRoutine routine, void* parameter);

}  // namespace qz::platform
