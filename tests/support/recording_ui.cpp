/*
 * Records every message box and beep in one process-wide Recorder under a mutex. The platform's
 * ShowMessage and SimpleBeep write to it, and RecordingUi's static methods read it or reset it.
 */
#include "recording_ui.h"

#include <deque>
#include <mutex>

namespace qz::test {

namespace detail {
struct Recorder {
  std::mutex mutex;
  std::vector<ShownMessage> shown;
  std::deque<platform::MessageAnswer> answers;
  int beeps = 0;
};
Recorder& TheRecorder() {
  static Recorder recorder;
  return recorder;
}
}  // namespace detail
using detail::Recorder;
using detail::TheRecorder;

std::ostream& operator<<(std::ostream& out, const ShownMessage& message) {
  // Prints, for example, "[Caption] Text (Yes/No)"; any style other than the two named ones prints
  // as OK.
  const char* style = message.style == platform::MessageStyle::kYesNo       ? "Yes/No"
                      : message.style == platform::MessageStyle::kOkWarning ? "OK, warning"
                                                                            : "OK";
  return out << "[" << message.caption << "] " << message.text << " (" << style << ")";
}

void RecordingUi::Reset() {
  Recorder& r = TheRecorder();
  std::lock_guard lock(r.mutex);
  r.shown.clear();
  r.answers.clear();
  r.beeps = 0;
}

void RecordingUi::QueueAnswer(platform::MessageAnswer answer) {
  Recorder& r = TheRecorder();
  std::lock_guard lock(r.mutex);
  r.answers.push_back(answer);
}

std::vector<ShownMessage> RecordingUi::Shown() {
  Recorder& r = TheRecorder();
  std::lock_guard lock(r.mutex);
  return r.shown;
}

int RecordingUi::Beeps() {
  Recorder& r = TheRecorder();
  std::lock_guard lock(r.mutex);
  return r.beeps;
}

}  // namespace qz::test

namespace qz::platform {

MessageAnswer ShowMessage(std::string_view text, std::string_view caption, MessageStyle style) {
  test::detail::Recorder& r = test::detail::TheRecorder();
  std::lock_guard lock(r.mutex);
  r.shown.push_back({std::string(caption), std::string(text), style});
  // The message is recorded before it is answered, so Shown lists every box, questions included;
  // only a Yes/No box takes a queued answer.
  if (style != MessageStyle::kYesNo) return MessageAnswer::kOk;
  // An empty queue answers No; otherwise each answer is used once, in the order it was queued.
  if (r.answers.empty()) return MessageAnswer::kNo;
  MessageAnswer answer = r.answers.front();
  r.answers.pop_front();
  return answer;
}

void SimpleBeep() {
  test::detail::Recorder& r = test::detail::TheRecorder();
  std::lock_guard lock(r.mutex);
  ++r.beeps;
}

}  // namespace qz::platform
