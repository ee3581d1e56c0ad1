// Implements the Windows specific portion of the named mutexes.
#include "platform/named_mutex.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace qz::platform {

namespace {
HANDLE ToHandle(MutexHandle mutex) { return reinterpret_cast<HANDLE>(mutex.value()); }

std::atomic<int> waiting_threads{0};
}  // namespace

MutexHandle CreateOrOpenMutex(std::string_view name) {
  const std::string terminated(name);
  HANDLE mutex = CreateMutexA(nullptr, FALSE, terminated.c_str());
  return MutexHandle(reinterpret_cast<std::intptr_t>(mutex));
}

namespace {
WaitResult Wait(MutexHandle mutex, DWORD milliseconds) {
  // Counted while it may wait: an owner's wait is satisfied at once and passes through.
  ++waiting_threads;
  const DWORD waited = WaitForSingleObject(ToHandle(mutex), milliseconds);
  --waiting_threads;
  switch (waited) {
    case WAIT_OBJECT_0: return WaitResult::kAcquired;
    case WAIT_ABANDONED: return WaitResult::kAbandoned;
    case WAIT_TIMEOUT: return WaitResult::kTimedOut;
    default: return WaitResult::kFailed;
  }
}
}  // namespace

WaitResult WaitForMutex(MutexHandle mutex) { return Wait(mutex, INFINITE); }

WaitResult WaitForMutexAtMost(MutexHandle mutex, std::uint32_t milliseconds) {
  // INFINITE is the one value that does not count down.
  return Wait(mutex, milliseconds == INFINITE ? INFINITE - 1 : milliseconds);
}

bool ReleaseMutex(MutexHandle mutex) { return ::ReleaseMutex(ToHandle(mutex)) != 0; }

void CloseMutex(MutexHandle mutex) {
  if (mutex.valid()) CloseHandle(ToHandle(mutex));
}

int ThreadsWaitingForMutexes() { return waiting_threads; }

}  // namespace qz::platform
