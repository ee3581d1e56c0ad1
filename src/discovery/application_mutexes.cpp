#include "discovery/application_mutexes.h"

#include "common/product.h"

namespace qz {

namespace pf = qz::platform;

namespace {
pf::WaitResult Wait(pf::MutexHandle mutex, WaitLimit limit) {
  return limit ? pf::WaitForMutexAtMost(mutex, *limit) : pf::WaitForMutex(mutex);
}
}  // namespace

std::optional<pf::MutexHandle> TakeStartUpMutex(WaitLimit limit) {
  pf::MutexHandle startup = pf::CreateOrOpenMutex(kStartUpMutexName);
  if (!startup.valid()) return pf::MutexHandle();
  const pf::WaitResult waited = Wait(startup, limit);
  if (waited == pf::WaitResult::kFailed || waited == pf::WaitResult::kTimedOut) {
    static_cast<void>(pf::ReleaseMutex(startup));  // not held: nothing to give back
    pf::CloseMutex(startup);
    if (waited == pf::WaitResult::kTimedOut) return std::nullopt;
    return pf::MutexHandle();
  }
  // Taken, or taken over from a holder that ended without releasing it: either way this
  // thread owns the mutex now.
  return startup;
}

bool WaitForApplicationMutex(std::string_view name, WaitLimit limit) {
  // Created when nobody has it open: a fresh mutex that nobody owns, gone again when the
  // handle is closed.
  const pf::MutexHandle mutex = pf::CreateOrOpenMutex(name);
  if (!mutex.valid()) return true;
  // An abandoned mutex is as good as a released one. A thread that already owns the mutex
  // (the guard's start-up mutex) passes at once, and the release below gives back only
  // this wait's hold.
  const pf::WaitResult waited = Wait(mutex, limit);
  static_cast<void>(pf::ReleaseMutex(mutex));  // the closing below ends any hold anyway
  pf::CloseMutex(mutex);
  return waited != pf::WaitResult::kTimedOut;
}

}  // namespace qz
