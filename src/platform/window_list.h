// Top-level windows: how the updater sees that the application is running.
//
// The Windows rules the logic relies on: the top-level windows of every process of the
// desktop can be listed, each with the name of its window class; a window goes when its
// process ends. A window class belongs to the process that registered it, and its name
// is matched without regard to letter case within that process: a window created with
// "abc" where "ABC" is registered is of class "ABC". Between processes, names that differ
// in letter case are different names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/opaque_handle.h"

namespace qz::platform {

// A top-level window, the same value in every process.
using WindowHandle = OpaqueHandle<struct WindowTag, 0>;

struct TopLevelWindow {
  WindowHandle window;
  // The class name as a buffer of the asked size holds it: cut to one character less
  // than the buffer (a buffer of 255 holds at most 254 characters); empty when the name
  // could not be read.
  std::string class_name;
};

// The top-level windows of all processes, in the system's enumeration order.
[[nodiscard]] std::vector<TopLevelWindow> TopLevelWindows(std::size_t class_name_buffer_size);

// ---- For tests and tools only: the updater itself only lists windows. ----

// Just their class names, in the same order.
[[nodiscard]] inline std::vector<std::string> TopLevelWindowClassNames(std::size_t buffer_size) {
  std::vector<std::string> names;
  for (TopLevelWindow& window : TopLevelWindows(buffer_size)) names.push_back(std::move(window.class_name));
  return names;
}

enum class WindowVisibility { kHidden, kShown };

// Creates a top-level window of this process, registering its class when this process
// has not registered a class of that name (in any letter case) yet. An invalid handle on
// failure. For the application's stand-in and for tests; the updater creates none.
[[nodiscard]] WindowHandle CreateTopLevelWindow(std::string_view class_name, std::string_view title,
                                  WindowVisibility visibility = WindowVisibility::kHidden);

// Destroys a window that the calling thread created; its class is unregistered with the
// last window of it.
void DestroyTopLevelWindow(WindowHandle window);

}  // namespace qz::platform
