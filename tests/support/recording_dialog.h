// The dialog that test suites link instead of the real one: it records what the logic
// sets on each control and lets the test deliver the dialog's events.
#pragma once

#include <string>
#include <vector>

#include "platform/dialog.h"

namespace qz::test {

class RecordingDialog {
 public:
  static void Reset();
  static bool Created();
  static std::string Text(int control);
  static int RangeMinimum();
  static int RangeMaximum();
  static int Step();
  // Every position sent to the bar, in order.
  static std::vector<int> Positions();
  static unsigned TimerPeriod();
  // Delivers a timer tick, as the message loop would.
  static void Tick();
};

}  // namespace qz::test
