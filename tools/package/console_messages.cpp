// Implements platform/message_box.h for the package tool, which runs in builds and
// scripts where no one answers a window: the updater's code that the tool runs (the
// patcher of a proof, the blanking) shows its messages as lines on standard error, and
// a question is answered No.
#include <iostream>

#include "platform/message_box.h"

namespace qz::platform {

MessageAnswer ShowMessage(std::string_view text, std::string_view caption, MessageStyle style) {
  std::cerr << caption << ": " << text << "\n";
  return style == MessageStyle::kYesNo ? MessageAnswer::kNo : MessageAnswer::kOk;
}

void SimpleBeep() {}

}  // namespace qz::platform
