#include "run/application_mutex.h"

#include "platform/named_mutex.h"

namespace qz {

namespace pf = qz::platform;

void WaitForApplicationMutex(std::string_view name) {
  // Created when nobody has it open: a fresh mutex that nobody owns, gone again when the
  // handle is closed.
  const pf::MutexHandle mutex = pf::CreateOrOpenMutex(name);
  if (!mutex.valid()) return;
  // The result is not examined: an abandoned mutex is as good as a released one. A thread
  // that already owns the mutex (the guard's start-up mutex) passes at once, and the
  // release below gives back only this wait's hold.
  pf::WaitForMutex(mutex);
  pf::ReleaseMutex(mutex);
  pf::CloseMutex(mutex);
}

}  // namespace qz
