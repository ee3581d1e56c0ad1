/*
 * Stands in for the platform's progress dialog. The platform functions write what they are given
 * into one process-wide record guarded by a mutex, and RecordingDialog's static methods read it
 * back or replay the timer. CreateProgressDialog stores the handlers that Tick later calls. The
 * message functions turn every fetched message into a timer tick, so a message loop ticks the
 * dialog once per fetch.
 */
#include "recording_dialog.h"

#include <map>
#include <mutex>

namespace qz::test {

namespace {
struct DialogRecord {
  std::mutex mutex;
  bool created = false;
  platform::DialogHandlers handlers;
  std::map<int, std::string> texts;
  int range_min = 0;
  int range_max = 0;
  int step = 0;
  std::vector<int> positions;
  unsigned timer_period = 0;
};
DialogRecord& Record() {
  static DialogRecord record;
  return record;
}
// Every call returns this one handle and passes it to the handlers; the functions below ignore the
// handle they are given.
constexpr std::intptr_t kHandle = 7;
}  // namespace

void RecordingDialog::Reset() {
  DialogRecord& r = Record();
  std::lock_guard lock(r.mutex);
  r.created = false;
  r.handlers = {};
  r.texts.clear();
  r.range_min = r.range_max = r.step = 0;
  r.positions.clear();
  r.timer_period = 0;
}

bool RecordingDialog::Created() { std::lock_guard lock(Record().mutex); return Record().created; }
std::string RecordingDialog::Text(int control) {
  std::lock_guard lock(Record().mutex);
  auto it = Record().texts.find(control);
  return it == Record().texts.end() ? std::string() : it->second;
}
int RecordingDialog::RangeMinimum() { std::lock_guard lock(Record().mutex); return Record().range_min; }
int RecordingDialog::RangeMaximum() { std::lock_guard lock(Record().mutex); return Record().range_max; }
int RecordingDialog::Step() { std::lock_guard lock(Record().mutex); return Record().step; }
std::vector<int> RecordingDialog::Positions() { std::lock_guard lock(Record().mutex); return Record().positions; }
unsigned RecordingDialog::TimerPeriod() { std::lock_guard lock(Record().mutex); return Record().timer_period; }

// The handler is copied under the lock and called after the lock is released, so a handler that
// sets text or positions can take the same mutex without deadlock.
void RecordingDialog::Tick() {
  void (*on_timer)(platform::DialogHandle, void*) = nullptr;
  void* context = nullptr;
  {
    std::lock_guard lock(Record().mutex);
    on_timer = Record().handlers.on_timer;
    context = Record().handlers.context;
  }
  if (on_timer) on_timer(platform::DialogHandle(kHandle), context);
}

}  // namespace qz::test

namespace qz::platform {

using test::Record;

void PrepareCommonControls() {}

DialogHandle CreateProgressDialog(const DialogHandlers& handlers) {
  {
    std::lock_guard lock(Record().mutex);
    Record().created = true;
    Record().handlers = handlers;
  }
  // on_init runs outside the lock for the same reason as in Tick.
  if (handlers.on_init) handlers.on_init(DialogHandle(test::kHandle), handlers.context);
  return DialogHandle(test::kHandle);
}

bool StartDialogTimer(DialogHandle, std::uint32_t period_ms) {
  std::lock_guard lock(Record().mutex);
  Record().timer_period = period_ms;
  return true;
}

void SetDialogText(DialogHandle, int control, std::string_view text) {
  std::lock_guard lock(Record().mutex);
  // A later text for the same control replaces the earlier one; Text gives an empty string for a
  // control that was never set.
  Record().texts[control] = std::string(text);
}

void SetProgressRange(DialogHandle, int, int minimum, int maximum) {
  std::lock_guard lock(Record().mutex);
  Record().range_min = minimum;
  Record().range_max = maximum;
}

void SetProgressStep(DialogHandle, int, int step) {
  std::lock_guard lock(Record().mutex);
  Record().step = step;
}

void SetProgressPosition(DialogHandle, int, int position) {
  std::lock_guard lock(Record().mutex);
  Record().positions.push_back(position);
}

// Never waits and always reports a message, with data[0] set to 1, the value DispatchMessage
// treats as a tick.
FetchResult FetchMessage(Message& message) {
  message = Message{};
  message.data[0] = 1;
  return FetchResult::kMessage;
}

void DispatchMessage(const Message& message) {
  if (message.data[0] == 1) test::RecordingDialog::Tick();
}

}  // namespace qz::platform
