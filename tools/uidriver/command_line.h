// The driver's two command lines: its own options, and the Windows command line that it
// builds for the program it starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::uidriver {

// A scripted answer, named on the command line as "Yes", "No" or "OK".
enum class Answer { kOk, kYes, kNo };

std::string_view AnswerName(Answer answer);

struct DriverOptions {
  std::string record_path;                       // --record FILE
  std::vector<Answer> answers;                   // --answers Yes,No,OK,...
  std::optional<std::uint64_t> timeout_seconds;  // --timeout SECONDS
  std::string hold_path;                         // --hold-while FILE
  std::vector<std::string> program;              // after "--": PROGRAM [ARGUMENTS...]
};

// Reads `qzuidriver --record FILE [--answers LIST] [--timeout SECONDS] [--hold-while FILE]
// -- PROGRAM [ARGS...]`
// (the words after the driver's own name). Nothing on error, with `error` saying why.
std::optional<DriverOptions> ParseDriverOptions(const std::vector<std::string>& words,
                                                std::string& error);

// The command line that hands `program` (its first word names the program) to a Windows
// program, whose C runtime splits it back into exactly these words.
std::string WindowsCommandLine(const std::vector<std::string>& program);

}  // namespace qz::uidriver
