// The progress dialog's window and the message loop of the main thread.
//
// The dialog is made from the executable's dialog template 1 (a caption, two text lines
// with the ids 1 and 2 and a progress bar with the id 3). It is modeless and has no
// parent. Its two events, creation and timer ticks, are handed to the logic's handlers
// while the main thread dispatches messages. The posix backend draws it on the terminal.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/opaque_handle.h"

namespace qz::platform {

using DialogHandle = OpaqueHandle<struct DialogTag, 0>;

// The handlers receive the context they were registered with: the logic keeps what the
// dialog shows there, not in globals.
struct DialogHandlers {
  void (*on_init)(DialogHandle dialog, void* context) = nullptr;   // while being created
  void (*on_timer)(DialogHandle dialog, void* context) = nullptr;  // on every timer tick
  void* context = nullptr;
};

// Prepares the common controls, which the progress bar needs.
void PrepareCommonControls();

// Creates the dialog from template 1; an invalid handle on failure.
[[nodiscard]] DialogHandle CreateProgressDialog(const DialogHandlers& handlers);

// Starts the dialog's timer: a tick every `period_ms`, delivered through the message loop.
[[nodiscard]] bool StartDialogTimer(DialogHandle dialog, std::uint32_t period_ms);

// Sets the text of a control of the dialog.
void SetDialogText(DialogHandle dialog, int control, std::string_view text);

// Progress bar messages to a control of the dialog: its range, its step, its position.
void SetProgressRange(DialogHandle dialog, int control, int minimum, int maximum);
void SetProgressStep(DialogHandle dialog, int control, int step);
void SetProgressPosition(DialogHandle dialog, int control, int position);

// One message of the main thread's queue.
struct Message {
  std::uintptr_t data[8] = {};  // the backend's own record
};

enum class FetchResult { kMessage, kQuit, kFailed };

// Waits for the next message of any window of this thread.
[[nodiscard]] FetchResult FetchMessage(Message& message);

// Hands a fetched message to its window (the dialog's timer ticks reach on_timer).
void DispatchMessage(const Message& message);

}  // namespace qz::platform
