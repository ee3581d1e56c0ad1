// Another process that uses the platform layer: this test program started again with
// arguments that make it, instead of running tests, take a named mutex and create a
// top-level window, report that it holds them, and keep them until it is told to end.
// The two processes talk through marker files in a scratch folder.
#pragma once

#include <string>

#include "scratch_folder.h"
#include "self_instance.h"

namespace qz::test {

// What the helper takes; an empty name takes nothing of that kind.
struct HelperHolds {
  std::string mutex_name;
  std::string window_class;
};

// How the helper ends when told to.
enum class HelperEnding {
  kLetGo,        // releases the mutex and destroys the window, then ends
  kDieHolding,   // ends its process at once, still holding both
};

class HelperProcess {
 public:
  HelperProcess(const HelperHolds& holds, HelperEnding ending);
  // Ends the helper if it still runs.
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Waits until the helper's first try at its mutex, which does not wait, has found it held
  // by another process (the helper then waits for it). False when the helper got it at once,
  // failed or ended: the mutex was free to another process.
  bool WaitUntilFoundHeldElsewhere();
  // Waits until the helper holds what it was asked to take. False when it failed or
  // ended first.
  bool WaitUntilHolding();
  // Whether the helper has reported that it holds everything, without waiting.
  bool Holding() const;
  // Tells the helper to end, and waits until its process has ended.
  void End();

 private:
  ScratchFolder signals_;
  SelfInstance instance_;
};

}  // namespace qz::test
