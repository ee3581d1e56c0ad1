// The driver's probe, a GUI program as the updater is. It opens the updater's progress
// dialog (a dialog the driver must leave alone although its control 1 has IDOK's id),
// asks a question, shows an OK box whose text has a line break, and writes the answers it
// got, one a line, into the file named by its argument.
//   uidriver_probe ANSWERS-FILE   the two boxes, then ends with kProbeExitCode
//   uidriver_probe --stay         shows nothing and never ends by itself
#include <windows.h>
#include <commctrl.h>

#include <fstream>
#include <string>

namespace {

constexpr int kProbeExitCode = 7;  // not 0: the driver must hand on the program's own code
constexpr int kProgressDialogTemplate = 1;

INT_PTR CALLBACK ProgressDialogProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

std::string AnswerName(int answer) {
  switch (answer) {
    case IDOK: return "OK";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "button " + std::to_string(answer);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  const std::string argument = __argc > 1 ? __argv[1] : "";
  if (argument == "--stay") {
    Sleep(INFINITE);
  }
  InitCommonControls();
  // Modeless, like the updater's; the message boxes' own loops dispatch its messages.
  CreateDialogParamA(instance, MAKEINTRESOURCEA(kProgressDialogTemplate), nullptr,
                     ProgressDialogProc, 0);

  const int question = MessageBoxA(nullptr, "Do you want it?", "Probe", MB_YESNO);
  const int notice = MessageBoxA(nullptr, "All done.\r\nNothing more to do.", "Probe", MB_OK);

  std::ofstream answers(argument, std::ios::binary);
  answers << AnswerName(question) << "\n" << AnswerName(notice) << "\n";
  return answers ? kProbeExitCode : 1;
}
