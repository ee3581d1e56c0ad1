// Implements the posix specific portion of the message box service: the terminal.
// A message box is its caption and its text on one line of standard error; a question
// then reads one line of standard input, and a line that starts with "y" or "Y" is Yes.
#include "platform/message_box.h"

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "platform/posix/terminal.h"

namespace qz::platform {

MessageAnswer ShowMessage(std::string_view text, std::string_view caption, MessageStyle style) {
  std::lock_guard lock(posix::TerminalMutex());
  std::string line;
  line.append(caption).append(": ").append(text).append("\n");
  if (style == MessageStyle::kYesNo) line.append("[y/N] ");
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  posix::DialogLinesOverwritten();
  if (style != MessageStyle::kYesNo) return MessageAnswer::kOk;
  std::string answer;
  if (!std::getline(std::cin, answer)) return MessageAnswer::kNo;
  return (!answer.empty() && (answer[0] == 'y' || answer[0] == 'Y')) ? MessageAnswer::kYes
                                                                      : MessageAnswer::kNo;
}

void SimpleBeep() {
  std::fputs("\a", stderr);
  std::fflush(stderr);
}

}  // namespace qz::platform
