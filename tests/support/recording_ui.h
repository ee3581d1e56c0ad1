// The user interface that test suites link instead of the real one: every message box is
// recorded with its caption, text and style, and answered from a queue of scripted
// answers (OK for an OK box, No for a question when the queue is empty).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace qz::test {

struct ShownMessage {
  std::string caption;
  std::string text;
  platform::MessageStyle style = platform::MessageStyle::kOk;
  bool operator==(const ShownMessage&) const = default;
};

// How a failing test prints a message box.
std::ostream& operator<<(std::ostream& out, const ShownMessage& message);

class RecordingUi {
 public:
  // Forgets what was shown and the queued answers; counts no beeps.
  static void Reset();
  // Queues the answer to the next question.
  static void QueueAnswer(platform::MessageAnswer answer);
  // What was shown since the last Reset, in order.
  static std::vector<ShownMessage> Shown();
  static int Beeps();
};

}  // namespace qz::test
