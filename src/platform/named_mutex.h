// Named mutexes: how the updater and the application it updates keep out of each other's way.
//
// The Windows rules the logic relies on:
// - A mutex is owned by a thread. The owner may wait on it again and gets it at once; each
//   of those waits needs its own release. Any other thread, of this process or of another,
//   blocks in its wait until the owner has released every hold.
// - When the owning thread ends, or its process ends or is killed, while it holds the
//   mutex, the mutex is abandoned: the next waiter gets it and is told so.
// - Only the owner can release it.
// - A named mutex exists while a handle to it is open anywhere: creating or opening a name
//   that nobody has open gives a fresh mutex that nobody owns. Names are case-sensitive.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/opaque_handle.h"

namespace qz::platform {

// An open handle to a mutex. It does not close itself (the updater keeps one open until
// the process ends). Close it with CloseMutex.
using MutexHandle = OpaqueHandle<struct MutexTag, 0>;

// Opens the mutex of that name, creating it when nobody has it open. No security
// attributes, not owned by the caller afterwards. An invalid handle on failure.
[[nodiscard]] MutexHandle CreateOrOpenMutex(std::string_view name);

enum class WaitResult {
  kAcquired,   // the calling thread owns the mutex now
  kAbandoned,  // it owns it now, taken over from an owner that ended without releasing it
  kFailed,     // the wait failed (an invalid handle); nothing is owned
  kTimedOut,   // the time given ran out while another thread owned it; nothing is owned
};

// Waits, with no time-out, until the calling thread owns the mutex.
[[nodiscard]] WaitResult WaitForMutex(MutexHandle mutex);

// Waits as WaitForMutex does, but at most `milliseconds` (WaitForSingleObject with a
// time-out): kTimedOut when another thread still owns the mutex then.
[[nodiscard]] WaitResult WaitForMutexAtMost(MutexHandle mutex, std::uint32_t milliseconds);

// Gives back one hold of the calling thread. False when the thread does not own the mutex
// (LastError() is 288, ERROR_NOT_OWNER) or the handle is invalid.
[[nodiscard]] bool ReleaseMutex(MutexHandle mutex);

// Closes the handle. Closing does not release a hold.
void CloseMutex(MutexHandle mutex);

// For tests and tools only.

// How many threads of this process are inside WaitForMutex for a mutex they do not own
// yet: a test that must know a thread is held up there, rather than about to get there,
// waits for this count instead of sleeping.
[[nodiscard]] int ThreadsWaitingForMutexes();

}  // namespace qz::platform
