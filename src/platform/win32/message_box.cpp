// Implements the Windows specific portion of the message box service.
#include "platform/message_box.h"

#include <windows.h>

#include <string>

namespace qz::platform {

// Any style other than kOkWarning and kYesNo gets a plain OK box. Every answer other than OK, Yes
// or No reads as kFailed, including the zero MessageBoxA returns on failure.
MessageAnswer ShowMessage(std::string_view text, std::string_view caption, MessageStyle style) {
  UINT flags = MB_OK;
  if (style == MessageStyle::kOkWarning) flags = MB_OK | MB_ICONWARNING;
  if (style == MessageStyle::kYesNo) flags = MB_YESNO;
  const int answer =
      MessageBoxA(nullptr, std::string(text).c_str(), std::string(caption).c_str(), flags);
  switch (answer) {
    case IDOK: return MessageAnswer::kOk;
    case IDYES: return MessageAnswer::kYes;
    case IDNO: return MessageAnswer::kNo;
    default: return MessageAnswer::kFailed;
  }
}

// 0xFFFFFFFF asks MessageBeep for the simple beep rather than a sound tied to a message box icon.
void SimpleBeep() { MessageBeep(0xFFFFFFFF); }

}  // namespace qz::platform
