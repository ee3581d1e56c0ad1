// Implements the Windows specific portion of the thread services.
#include "platform/threads.h"

#include <windows.h>

#include <memory>

namespace qz::platform {

namespace {
struct ThreadStart {
  ThreadRoutine routine;
  void* parameter;
};

DWORD WINAPI RunThread(LPVOID start_pointer) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(start_pointer));
  return static_cast<DWORD>(start->routine(start->parameter));
}
}  // namespace

bool StartDetachedThread(ThreadRoutine routine, void* parameter) {
  auto start = std::make_unique<ThreadStart>(ThreadStart{routine, parameter});
  // Default security and stack size, running at once; the handle is closed straight
  // away because nobody ever waits for the thread.
  HANDLE thread = CreateThread(nullptr, 0, RunThread, start.get(), 0, nullptr);
  if (thread == nullptr) return false;
  start.release();  // the thread owns it now
  CloseHandle(thread);
  return true;
}

}  // namespace qz::platform
