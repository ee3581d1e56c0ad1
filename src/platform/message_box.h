// Message boxes and the beep.
//
// The posix backend's user interface is the terminal: a message box writes its caption
// and its text on one line to standard error; a Yes/No question then reads one line from
// standard input, a line starting with "y" or "Y" being Yes.
#pragma once

#include <string_view>

namespace qz::platform {

enum class MessageStyle {
  kOk,         // an OK button
  kOkWarning,  // an OK button and the warning icon
  kYesNo,      // Yes and No buttons
};

enum class MessageAnswer { kOk, kYes, kNo, kFailed };

// Shows a message box with no owner window and waits for the answer.
[[nodiscard]] MessageAnswer ShowMessage(std::string_view text, std::string_view caption, MessageStyle style);

// Sounds the simple beep.
void SimpleBeep();

}  // namespace qz::platform
