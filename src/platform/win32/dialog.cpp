// Implements the Windows specific portion of the dialog and message-loop services.
#include "platform/dialog.h"

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>

#include "platform/win32/system_libraries.h"

#undef DispatchMessage

namespace qz::platform {

namespace {

// The dialog's template is resource 1 of the executable that started the process, as
// CreateProgressDialog passes GetModuleHandleA(nullptr).
constexpr int kDialogTemplateId = 1;
constexpr UINT_PTR kTimerId = 0;

// One set of handlers for the whole process: each CreateProgressDialog replaces it, so every
// progress dialog calls the handlers given last.
DialogHandlers handlers;

// TRUE from WM_INITDIALOG lets the system give the default control the focus; FALSE leaves every
// other message to the default dialog handling.
INT_PTR CALLBACK ProgressDialogProc(HWND window, UINT message, WPARAM, LPARAM) {
  const DialogHandle dialog(reinterpret_cast<std::intptr_t>(window));
  switch (message) {
    case WM_INITDIALOG:
      if (handlers.on_init) handlers.on_init(dialog, handlers.context);
      return TRUE;
    case WM_TIMER:
      if (handlers.on_timer) handlers.on_timer(dialog, handlers.context);
      return FALSE;
    default:
      return FALSE;
  }
}

HWND Window(DialogHandle dialog) { return reinterpret_cast<HWND>(dialog.value()); }

}  // namespace

// comctl32.dll, which registers the progress bar's window class, from the system folder
// (system_libraries.h): the version 5 controls that the dialog has always been drawn with,
// since the executable's manifest names no other version.
void PrepareCommonControls() {
  static const auto init = win32::SystemFunction<decltype(InitCommonControls)>(L"comctl32.dll", "InitCommonControls");
  if (init != nullptr) init();
}

DialogHandle CreateProgressDialog(const DialogHandlers& dialog_handlers) {
  // Stored before the window is made, because CreateDialogParamA sends WM_INITDIALOG while it
  // creates the dialog, and on_init must already see these handlers.
  handlers = dialog_handlers;
  HWND window = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kDialogTemplateId),
                                   nullptr, ProgressDialogProc, 0);
  return DialogHandle(reinterpret_cast<std::intptr_t>(window));
}

bool StartDialogTimer(DialogHandle dialog, std::uint32_t period_ms) {
  // With no timer procedure, each period arrives as WM_TIMER at ProgressDialogProc; a second call
  // for the same dialog reuses kTimerId and so replaces the period.
  return SetTimer(Window(dialog), kTimerId, period_ms, nullptr) != 0;
}

void SetDialogText(DialogHandle dialog, int control, std::string_view text) {
  // The copy gives the text the terminating NUL that the ANSI call needs.
  SetDlgItemTextA(Window(dialog), control, std::string(text).c_str());
}

void SetProgressRange(DialogHandle dialog, int control, int minimum, int maximum) {
  // MAKELPARAM packs each bound into 16 bits: 0 and 100 become low word 0, high word 100.
  SendMessageA(GetDlgItem(Window(dialog), control), PBM_SETRANGE, 0, MAKELPARAM(minimum, maximum));
}

void SetProgressStep(DialogHandle dialog, int control, int step) {
  SendMessageA(GetDlgItem(Window(dialog), control), PBM_SETSTEP, static_cast<WPARAM>(step), 0);
}

void SetProgressPosition(DialogHandle dialog, int control, int position) {
  SendMessageA(GetDlgItem(Window(dialog), control), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

static_assert(sizeof(MSG) <= sizeof(Message::data), "a message must fit its record");

FetchResult FetchMessage(Message& message) {
  MSG msg;
  const BOOL result = GetMessageA(&msg, nullptr, 0, 0);
  // GetMessageA gives 0 for WM_QUIT and -1 on failure.
  if (result == 0) return FetchResult::kQuit;
  if (result < 0) return FetchResult::kFailed;
  std::memcpy(message.data, &msg, sizeof msg);
  return FetchResult::kMessage;
}

// The #undef above keeps windows.h from renaming this function to DispatchMessageA.
void DispatchMessage(const Message& message) {
  MSG msg;
  std::memcpy(&msg, message.data, sizeof msg);
  DispatchMessageA(&msg);
}

}  // namespace qz::platform
