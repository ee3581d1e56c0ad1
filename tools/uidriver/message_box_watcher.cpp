// Finds message boxes among the session's top-level windows, records them in the line
// format of the terminal user interface ("<caption>: <text>") and presses their buttons.
#include "message_box_watcher.h"

#include <string>

namespace qz::uidriver {

namespace {

// How often the windows are looked at (and the program's end is checked).
constexpr DWORD kPollMilliseconds = 50;

// Every dialog, a message box included, is a window of the class "#32770".
constexpr char kDialogClass[] = "#32770";
// A message box's text is a static control with this id; a dialog of a program's own
// template (such as the updater's progress dialog) has none.
constexpr int kMessageTextId = 0xFFFF;

struct Buttons {
  bool ok = false;
  bool yes = false;
  bool no = false;

  bool Any() const { return ok || yes || no; }
  bool Has(Answer answer) const {
    return answer == Answer::kOk ? ok : answer == Answer::kYes ? yes : no;
  }
  // What the terminal user interface answers when its input has ended: OK for an OK box,
  // No for a question.
  Answer Default() const { return ok ? Answer::kOk : no ? Answer::kNo : Answer::kYes; }
  std::string Names() const {
    std::string names;
    for (const Answer answer : {Answer::kOk, Answer::kYes, Answer::kNo}) {
      if (!Has(answer)) continue;
      if (!names.empty()) names += ",";
      names += AnswerName(answer);
    }
    return names;
  }
};

int ButtonId(Answer answer) {
  return answer == Answer::kOk ? IDOK : answer == Answer::kYes ? IDYES : IDNO;
}

std::string ClassName(HWND window) {
  std::string name(256, '\0');  // class names have at most 256 characters
  const int length = GetClassNameA(window, name.data(), static_cast<int>(name.size()));
  name.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return name;
}

bool IsClass(HWND window, const char* class_name) {
  return lstrcmpiA(ClassName(window).c_str(), class_name) == 0;  // class names ignore case
}

// A button the box shows. The progress dialog's control 1 (IDOK's id) is a static text,
// so the control's class counts too. A message box leaves out the buttons it does not use
// (Wine destroys them in WM_INITDIALOG); one that was only hidden would not count either.
bool HasButton(HWND box, int id) {
  HWND control = GetDlgItem(box, id);
  return control != nullptr && IsClass(control, "Button") && IsWindowVisible(control);
}

Buttons ButtonsOf(HWND box) {
  return Buttons{HasButton(box, IDOK), HasButton(box, IDYES), HasButton(box, IDNO)};
}

// A dialog shows itself only after WM_INITDIALOG, which is where a message box gets its
// text and gives up the buttons it does not use: a box that is not visible yet is skipped
// until the next look.
bool IsMessageBox(HWND window) {
  return IsWindowVisible(window) && IsClass(window, kDialogClass) &&
         GetDlgItem(window, kMessageTextId) != nullptr && ButtonsOf(window).Any();
}

struct BoxSearch {
  DWORD process_id;  // the program whose boxes count
  HWND found;
};

BOOL CALLBACK CollectMessageBox(HWND window, LPARAM search_pointer) {
  auto* search = reinterpret_cast<BoxSearch*>(search_pointer);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->process_id || !IsMessageBox(window)) return TRUE;
  search->found = window;
  return FALSE;
}

// The first message box shown by the program's own process. Boxes of other processes
// (another updater driven at the same time, the application it starts) are not its.
HWND FindMessageBox(DWORD process_id) {
  BoxSearch search{process_id, nullptr};
  EnumWindows(CollectMessageBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Room for a text of `length` characters and the terminator that the system writes.
std::string TextBuffer(int length) {
  return std::string(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
}

// What was copied, line breaks (CR LF) as they are.
std::string CopiedText(std::string buffer, int copied) {
  buffer.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return buffer;
}

std::string CaptionOf(HWND box) {
  std::string caption = TextBuffer(GetWindowTextLengthA(box));
  return CopiedText(caption, GetWindowTextA(box, caption.data(), static_cast<int>(caption.size())));
}

// The text control belongs to another process: its length and GetDlgItemTextA are asked
// with WM_GETTEXTLENGTH and WM_GETTEXT, which the system carries across processes.
std::string MessageTextOf(HWND box) {
  std::string text = TextBuffer(GetWindowTextLengthA(GetDlgItem(box, kMessageTextId)));
  const UINT copied =
      GetDlgItemTextA(box, kMessageTextId, text.data(), static_cast<int>(text.size()));
  return CopiedText(text, static_cast<int>(copied));
}

void RecordLine(std::ostream& record, const std::string& line) {
  record << line << '\n';
  record.flush();  // a test reading the record while the program runs sees every line
}

// Pressing the button as a click does: BM_CLICK makes the button take a mouse press and
// release and notify the box with BN_CLICKED, on which a message box ends with that
// button's id. BM_CLICK is documented to need the dialog to be the active window, and a
// message box makes itself the active window when it opens (under Wine's null display
// driver too).
void PressButton(HWND box, int id) { SendMessageA(GetDlgItem(box, id), BM_CLICK, 0, 0); }

class Deadline {
 public:
  explicit Deadline(std::optional<std::uint64_t> seconds)
      : end_(seconds ? GetTickCount64() + *seconds * 1000 : 0), limited_(seconds.has_value()) {}
  bool Passed() const { return limited_ && GetTickCount64() >= end_; }

 private:
  ULONGLONG end_;
  bool limited_;
};

}  // namespace

int WatchUntilProgramEnds(HANDLE process, const WatchSettings& settings, std::ostream& record) {
  const Deadline deadline(settings.timeout_seconds);
  std::size_t next_answer = 0;
  HWND answered_box = nullptr;  // the box last pressed, until it is gone
  while (WaitForSingleObject(process, kPollMilliseconds) == WAIT_TIMEOUT) {
    if (deadline.Passed()) {
      TerminateProcess(process, kTimedOutExitCode);
      WaitForSingleObject(process, INFINITE);
      RecordLine(record, "qzuidriver: timed out");
      return kTimedOutExitCode;
    }
    if (answered_box != nullptr && IsWindow(answered_box)) continue;
    answered_box = nullptr;
    HWND box = FindMessageBox(GetProcessId(process));
    if (box == nullptr) continue;

    RecordLine(record, CaptionOf(box) + ": " + MessageTextOf(box));
    const Buttons buttons = ButtonsOf(box);
    Answer answer = buttons.Default();
    if (next_answer < settings.answers.size()) {
      const Answer scripted = settings.answers[next_answer++];
      if (buttons.Has(scripted)) {
        answer = scripted;
      } else {
        RecordLine(record, "qzuidriver: the answer " + std::string(AnswerName(scripted)) +
                               " does not fit a box with " + buttons.Names() + ", pressed " +
                               std::string(AnswerName(answer)));
      }
    }
    while (!settings.hold_path.empty() &&
           GetFileAttributesA(settings.hold_path.c_str()) != INVALID_FILE_ATTRIBUTES && !deadline.Passed()) {
      Sleep(kPollMilliseconds);
    }
    PressButton(box, ButtonId(answer));
    answered_box = box;
  }
  DWORD exit_code = 0;
  GetExitCodeProcess(process, &exit_code);
  return static_cast<int>(exit_code);
}

}  // namespace qz::uidriver
