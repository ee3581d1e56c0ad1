// Implements the posix specific portion of the thread services.
#include "platform/threads.h"

#include <pthread.h>

#include <memory>

namespace qz::platform {

namespace {
struct ThreadStart {
  ThreadRoutine routine;
  void* parameter;
};

void* RunThread(void* start_pointer) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(start_pointer));
  start->routine(start->parameter);
  return nullptr;
}
}  // namespace

bool StartDetachedThread(ThreadRoutine routine, void* parameter) {
  auto start = std::make_unique<ThreadStart>(ThreadStart{routine, parameter});
  pthread_t thread;
  if (pthread_create(&thread, nullptr, RunThread, start.get()) != 0) return false;
  start.release();  // the thread owns it now
  pthread_detach(thread);
  return true;
}

}  // namespace qz::platform
