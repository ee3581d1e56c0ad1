// Processes and time.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz::platform {

// Starts a program: `module_path` is the file run, `command_line` the whole command line
// the new process sees (its first argument conventionally names the program; it does not
// choose the module). Default environment and current folder; the new process is neither
// waited for nor kept. False when it could not be started.
[[nodiscard]] bool StartProcess(std::string_view module_path, std::string_view command_line);

// Suspends the calling thread.
void SleepMilliseconds(std::uint32_t milliseconds);

// Milliseconds since the system started, wrapping at 2^32.
[[nodiscard]] std::uint32_t TickCount();

struct LocalTime {
  int year = 0;    // four digits
  int month = 0;   // 1 to 12
  int day = 0;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  int second = 0;  // 0 to 59
};

// The local date and time of day.
LocalTime CurrentLocalTime();

}  // namespace qz::platform
