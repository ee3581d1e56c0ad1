#include "discovery/application_guard.h"

#include "common/product.h"
#include "discovery/application_mutexes.h"

namespace qz {

namespace pf = qz::platform;

namespace {
// The system fills the class name into a 256-character buffer, asked with a count of
// 255: at most 254 characters reach the comparison.
constexpr std::size_t kClassNameCount = 255;
}  // namespace

bool IsApplicationRunning(pf::MutexHandle& startup_mutex, WaitLimit limit) {
  const std::optional<pf::MutexHandle> taken = TakeStartUpMutex(limit);
  if (!taken) return true;  // it did not let go in time
  startup_mutex = *taken;
  return FindApplicationWindow().valid();
}

pf::WindowHandle FindApplicationWindow() {
  for (const pf::TopLevelWindow& window : pf::TopLevelWindows(kClassNameCount)) {
    if (window.class_name == kApplicationWindowClass) return window.window;
  }
  return pf::WindowHandle();
}

}  // namespace qz
