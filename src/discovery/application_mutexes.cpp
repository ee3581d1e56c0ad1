#include "discovery/application_mutexes.h"

#include "common/product.h"

namespace qz {

namespace pf = qz::platform;

pf::MutexHandle TakeStartUpMutex() {
  pf::MutexHandle startup = pf::CreateOrOpenMutex(kStartUpMutexName);
  if (!startup.valid()) return pf::MutexHandle();
  if (pf::WaitForMutex(startup) == pf::WaitResult::kFailed) {
    static_cast<void>(pf::ReleaseMutex(startup));  // not held: nothing to give back
    pf::CloseMutex(startup);
    return pf::MutexHandle();
  }
  // Taken, or taken over from a holder that ended without releasing it: either way this
  // thread owns the mutex now.
  return startup;
}

void WaitForApplicationMutex(std::string_view name) {
  // Created when nobody has it open: a fresh mutex that nobody owns, gone again when the
  // handle is closed.
  const pf::MutexHandle mutex = pf::CreateOrOpenMutex(name);
  if (!mutex.valid()) return;
  // The result is not examined: an abandoned mutex is as good as a released one. A thread
  // that already owns the mutex (the guard's start-up mutex) passes at once, and the
  // release below gives back only this wait's hold.
  static_cast<void>(pf::WaitForMutex(mutex));
  static_cast<void>(pf::ReleaseMutex(mutex));  // the closing below ends any hold anyway
  pf::CloseMutex(mutex);
}

}  // namespace qz
