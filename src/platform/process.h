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

// Starts a program, as StartProcess, for the user of the desktop session. A process that
// runs elevated (with an administrator's full rights) starts it with the token of the
// desktop's shell, so that the program runs as the user who sees it, unelevated, rather
// than with this process's rights. A process that is not elevated, or for which that way
// is not open (no shell window, a call that fails, a command line longer than the way
// takes), starts it as StartProcess does. The posix backend has no elevation: there it is
// StartProcess. False when it could not be started either way.
[[nodiscard]] bool StartProcessAsTheDesktopUser(std::string_view module_path, std::string_view command_line);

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
[[nodiscard]] LocalTime CurrentLocalTime();

// ---- For tests and tools only: the updater itself never asks. ----

// The way the last StartProcessAsTheDesktopUser of this process went.
enum class StartWay {
  kNone,                     // none yet
  kAsThisProcess,            // not elevated: as StartProcess
  kAsThisProcessAfterRefusal,  // elevated, but the desktop user's way was not open: as StartProcess
  kAsTheDesktopUser,         // with the token of the desktop's shell
};
[[nodiscard]] StartWay LastStartWay();

}  // namespace qz::platform
