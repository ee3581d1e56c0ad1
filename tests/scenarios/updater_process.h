// Runs a program of the scenarios as a user would start it, with its own environment and
// standard input, collecting what it writes to standard error.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qz::scenario {

struct UpdaterRun {
  int exit_code = -1;                 // -1 when it did not end in time (it is then killed)
  std::string terminal;               // everything it wrote to standard error
  std::vector<std::string> messages;  // the message boxes, "<caption>: <text>", in order
};

struct StartedProgram {
  pid_t pid = -1;
  int output = -1;  // its standard error
  int input = -1;   // its standard input, while it is kept open
  std::string output_so_far;  // what WaitForOutput has read of the output
  std::chrono::steady_clock::time_point deadline;
};

// Whether the program's standard input ends after the input given at the start, or stays
// open for SendInputAndClose.
enum class InputEnd { kClosed, kOpen };

// Starts `argv` with `environment` ("NAME=value") added and `input` on its standard input,
// in `working_folder` (empty: the test's own current folder); with `read_only_folder`, in
// a namespace where that host folder is mounted read-only (read_only_mount.h; a program
// that cannot be started so ends at once with exit code 125 and says why).
StartedProgram StartProgram(const std::vector<std::string>& argv,
                            const std::vector<std::string>& environment, const std::string& input,
                            std::chrono::seconds limit = std::chrono::seconds(90),
                            InputEnd input_end = InputEnd::kClosed, const std::string& working_folder = "",
                            const std::string& read_only_folder = "");

// Reads the program's output until it holds `text`; false when the program's output ended
// or the program's time ran out first. What was read stays the run's.
bool WaitForOutput(StartedProgram& program, const std::string& text);

// Writes `input` to the standard input that was kept open, and closes it.
void SendInputAndClose(StartedProgram& program, const std::string& input);

// Collects the program's output until it (and whatever inherited its output) has ended.
UpdaterRun WaitForProgram(StartedProgram& program);

// The message-box lines of the native updater's terminal output.
std::vector<std::string> MessageLines(const std::string& terminal);

}  // namespace qz::scenario
