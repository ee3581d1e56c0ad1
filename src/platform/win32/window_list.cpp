// Implements the Windows specific portion of the top-level window services.
#include "platform/window_list.h"

#include <windows.h>

#include <string>

namespace qz::platform {

namespace {

// Windows refuses to register a class name longer than this.
constexpr std::size_t kLongestClassName = 256;

// WindowHandle keeps the HWND as an integer; this casts it back.
HWND ToWindow(WindowHandle window) { return reinterpret_cast<HWND>(window.value()); }

// The result is empty when buffer_size is 0 or GetClassNameA fails. A longer name is cut to
// buffer_size - 1 characters: with buffer_size 4, "Button" gives "But".
std::string ClassNameOf(HWND window, std::size_t buffer_size) {
  std::string buffer(buffer_size, '\0');
  const int length = buffer_size == 0 ? 0 : GetClassNameA(window, buffer.data(), static_cast<int>(buffer_size));
  buffer.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return buffer;
}

struct Enumeration {
  std::size_t buffer_size;
  std::vector<TopLevelWindow> windows;
};

// EnumWindows calls this once per top-level window; returning TRUE keeps the enumeration going so
// that every window is collected.
BOOL CALLBACK AddWindow(HWND window, LPARAM enumeration_pointer) {
  auto& enumeration = *reinterpret_cast<Enumeration*>(enumeration_pointer);
  enumeration.windows.push_back(TopLevelWindow{WindowHandle(reinterpret_cast<std::intptr_t>(window)),
                                               ClassNameOf(window, enumeration.buffer_size)});
  return TRUE;
}

}  // namespace

std::vector<TopLevelWindow> TopLevelWindows(std::size_t class_name_buffer_size) {
  // The state lives in this frame and is passed through LPARAM; EnumWindows returns only after its
  // last callback, so the pointer stays valid. Its result is ignored, and whatever was gathered is
  // returned.
  Enumeration enumeration{class_name_buffer_size, {}};
  EnumWindows(AddWindow, reinterpret_cast<LPARAM>(&enumeration));
  return enumeration.windows;
}

WindowHandle CreateTopLevelWindow(std::string_view class_name, std::string_view title,
                                  WindowVisibility visibility) {
  const std::string class_text(class_name);
  const std::string title_text(title);
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = class_text.c_str();
  // A class this process registered already, in any letter case, is used as it is.
  if (RegisterClassA(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    // A class that cannot be registered yields the default, empty WindowHandle without creating a
    // window.
    return WindowHandle();
  }
  // WS_VISIBLE is added only for kShown. The window is 400 by 200 at the system's default
  // position.
  const DWORD style = WS_OVERLAPPEDWINDOW | (visibility == WindowVisibility::kShown ? WS_VISIBLE : 0);
  HWND window = CreateWindowExA(0, class_text.c_str(), title_text.c_str(), style, CW_USEDEFAULT,
                                CW_USEDEFAULT, 400, 200, nullptr, nullptr, instance, nullptr);
  return WindowHandle(reinterpret_cast<std::intptr_t>(window));
}

void DestroyTopLevelWindow(WindowHandle window) {
  HWND handle = ToWindow(window);
  // The class name is read before DestroyWindow, while the handle is still valid. The extra
  // character leaves room for the terminator, so the longest allowed name is not cut.
  const std::string class_name = ClassNameOf(handle, kLongestClassName + 1);
  DestroyWindow(handle);
  // Fails while other windows of the class remain, which is what is wanted.
  if (!class_name.empty()) UnregisterClassA(class_name.c_str(), GetModuleHandleA(nullptr));
}

}  // namespace qz::platform
