// qzuidriver: runs a Windows program and answers its message boxes as a person clicks,
// recording each box as the terminal user interface prints it.
//   qzuidriver --record FILE [--answers Yes,No,OK,...] [--timeout SECONDS] [--hold-while FILE]
//              -- PROGRAM [ARGS...]
#include <windows.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "message_box_watcher.h"

namespace {

// The driver's own failures (bad options, a record it cannot write, a program it cannot
// start), apart from every code the program and the time-out give.
constexpr int kDriverFailureExitCode = 125;

int Fail(const std::string& reason) {
  std::cerr << "qzuidriver: " << reason << "\n"
            << "usage: qzuidriver --record FILE [--answers Yes,No,OK,...] [--timeout SECONDS]"
               " [--hold-while FILE]"
               " -- PROGRAM [ARGUMENTS...]\n";
  return kDriverFailureExitCode;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string error;
  const std::optional<qz::uidriver::DriverOptions> options =
      qz::uidriver::ParseDriverOptions(words, error);
  if (!options) return Fail(error);

  // Binary: a message text's CR LF and each record line's LF are written as they are, as
  // the terminal user interface writes them.
  std::ofstream record(options->record_path, std::ios::binary | std::ios::app);
  if (!record) return Fail("cannot write the record " + options->record_path);

  // No module name: the program is found as a command line names it (".exe" may be left
  // out, the search path is searched). CreateProcessA may write into the command line.
  std::string command_line = qz::uidriver::WindowsCommandLine(options->program);
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &started)) {
    return Fail("cannot start " + command_line + " (error " + std::to_string(GetLastError()) + ")");
  }
  CloseHandle(started.hThread);
  const int exit_code = qz::uidriver::WatchUntilProgramEnds(
      started.hProcess, {options->answers, options->timeout_seconds, options->hold_path}, record);
  CloseHandle(started.hProcess);
  return exit_code;
}
