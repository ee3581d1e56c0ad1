// Implements the posix specific portion of the dialog and message-loop services: the
// progress dialog is drawn on the terminal (standard error) as its caption, the status
// line, the count line and a bar; on a terminal the three are redrawn in place, otherwise
// a line is written whenever one of the two texts changes. The message queue holds the
// dialog's timer ticks.
#include "platform/dialog.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/posix/dialog_template.h"
#include "platform/posix/terminal.h"
#include "platform/process.h"

namespace qz::platform {

namespace {

constexpr int kBarWidth = 40;
constexpr std::uint32_t kIdleWait = 250;

struct TerminalDialog {
  bool exists = false;
  DialogHandlers handlers;
  std::string texts[3];
  int range_min = 0;
  int range_max = 100;
  int position = 0;
  bool drawn = false;          // the three lines are on the terminal
  // Whether standard error is a terminal, asked once when the dialog is made: the process
  // never hands its standard error elsewhere, and a redraw per entry asked again.
  bool on_terminal = false;
  std::string last_logged;     // what was last written when not on a terminal
  std::uint32_t timer_period = 0;
  std::uint32_t next_tick = 0;
};

TerminalDialog the_dialog;

bool OnTerminal() { return isatty(STDERR_FILENO) == 1; }

std::string Bar(const TerminalDialog& d) {
  const int span = std::max(1, d.range_max - d.range_min);
  const int done = std::clamp(d.position - d.range_min, 0, span);
  const int filled = done * kBarWidth / span;
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') + "]";
}

void Draw(TerminalDialog& d) {
  std::string out;
  if (d.on_terminal) {
    if (d.drawn) out += "\x1b[3A";  // back to the status line
    out += "\r\x1b[K  " + d.texts[1] + "\n";
    out += "\r\x1b[K  " + d.texts[2] + "\n";
    out += "\r\x1b[K  " + Bar(d) + "\n";
    d.drawn = true;
  } else {
    const std::string line = "  " + d.texts[1] + (d.texts[2].empty() ? "" : " | " + d.texts[2]);
    if (line == d.last_logged) return;
    d.last_logged = line;
    out = line + "\n";
  }
  std::fputs(out.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

namespace posix {
std::mutex& TerminalMutex() {
  static std::mutex mutex;
  return mutex;
}
void DialogLinesOverwritten() { the_dialog.drawn = false; }
}  // namespace posix

void PrepareCommonControls() {}

DialogHandle CreateProgressDialog(const DialogHandlers& handlers) {
  {
    std::lock_guard lock(posix::TerminalMutex());
    TerminalDialog& d = the_dialog;
    d = TerminalDialog{};
    d.exists = true;
    d.on_terminal = OnTerminal();
    d.handlers = handlers;
    d.texts[1] = posix::kDialogInitialTexts[0];
    d.texts[2] = posix::kDialogInitialTexts[1];
    std::fprintf(stderr, "%s\n", posix::kDialogCaption);
    Draw(d);
  }
  const DialogHandle dialog(1);
  if (handlers.on_init) handlers.on_init(dialog, handlers.context);
  return dialog;
}

bool StartDialogTimer(DialogHandle dialog, std::uint32_t period_ms) {
  if (!dialog.valid() || period_ms == 0) return false;
  std::lock_guard lock(posix::TerminalMutex());
  the_dialog.timer_period = period_ms;
  the_dialog.next_tick = TickCount() + period_ms;
  return true;
}

void SetDialogText(DialogHandle dialog, int control, std::string_view text) {
  if (!dialog.valid() || control < 1 || control > 2) return;
  std::lock_guard lock(posix::TerminalMutex());
  if (the_dialog.texts[control] == text) return;
  the_dialog.texts[control] = std::string(text);
  Draw(the_dialog);
}

void SetProgressRange(DialogHandle dialog, int control, int minimum, int maximum) {
  if (!dialog.valid() || control != 3) return;
  std::lock_guard lock(posix::TerminalMutex());
  the_dialog.range_min = minimum;
  the_dialog.range_max = maximum;
  the_dialog.position = std::clamp(the_dialog.position, minimum, std::max(minimum, maximum));
}

void SetProgressStep(DialogHandle, int, int) {}

void SetProgressPosition(DialogHandle dialog, int control, int position) {
  if (!dialog.valid() || control != 3) return;
  std::lock_guard lock(posix::TerminalMutex());
  TerminalDialog& d = the_dialog;
  // A progress bar keeps its position inside its range.
  const int clamped = std::clamp(position, d.range_min, std::max(d.range_min, d.range_max));
  if (clamped == d.position) return;
  d.position = clamped;
  if (d.on_terminal) Draw(d);
}

FetchResult FetchMessage(Message& message) {
  std::uint32_t period;
  std::uint32_t due;
  {
    std::lock_guard lock(posix::TerminalMutex());
    period = the_dialog.timer_period;
    due = the_dialog.next_tick;
  }
  if (period == 0) {
    // Nothing can arrive: wait a while and hand back an empty message.
    SleepMilliseconds(kIdleWait);
    message = Message{};
    return FetchResult::kMessage;
  }
  const std::uint32_t now = TickCount();
  const auto wait = static_cast<std::int32_t>(due - now);
  if (wait > 0) SleepMilliseconds(static_cast<std::uint32_t>(wait));
  {
    std::lock_guard lock(posix::TerminalMutex());
    the_dialog.next_tick = TickCount() + period;
  }
  message = Message{};
  message.data[0] = 1;  // a timer tick of the dialog
  return FetchResult::kMessage;
}

void DispatchMessage(const Message& message) {
  if (message.data[0] != 1) return;
  void (*on_timer)(DialogHandle, void*) = nullptr;
  void* context = nullptr;
  {
    std::lock_guard lock(posix::TerminalMutex());
    on_timer = the_dialog.handlers.on_timer;
    context = the_dialog.handlers.context;
  }
  if (on_timer) on_timer(DialogHandle(1), context);
}

}  // namespace qz::platform
