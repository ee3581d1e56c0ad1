#include "discovery/application_guard.h"

#include "platform/named_mutex.h"
#include "run/run_state.h"

namespace qz {

namespace pf = qz::platform;

namespace {
// The system fills the class name into a 256-character buffer, asked with a count of
// 255: at most 254 characters reach the comparison.
constexpr std::size_t kClassNameCount = 255;
}  // namespace

int IsApplicationRunning() {
  pf::MutexHandle startup = pf::CreateOrOpenMutex(kStartUpMutexName);
  if (startup.valid()) {
    const pf::WaitResult waited = pf::WaitForMutex(startup);
    if (waited == pf::WaitResult::kFailed) {
      pf::ReleaseMutex(startup);
      pf::CloseMutex(startup);
    } else {
      // Taken, or taken over from a holder that ended without releasing it: either way
      // this thread owns the mutex now. The handle stays open and the mutex held until
      // the process ends, so the application cannot start while the update runs.
      TheRun().startup_mutex = startup;
    }
  }
  return FindApplicationWindow().valid() ? 1 : 0;
}

pf::WindowHandle FindApplicationWindow() {
  for (const pf::TopLevelWindow& window : pf::TopLevelWindows(kClassNameCount)) {
    if (window.class_name == kApplicationWindowClass) return window.window;
  }
  return pf::WindowHandle();
}

}  // namespace qz
