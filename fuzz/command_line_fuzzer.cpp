// The command-line splitter: any line splits without harm, and the arguments it gives,
// quoted back the way a Windows program quotes an argument list, split into the same
// arguments again.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/posix/parsers/command_line.h"

namespace {

using qz::platform::posix::SplitCommandLine;

// The program name: in quotes when it holds a blank or is empty (it can hold no quote
// then), else as it is (its quotes are then its own characters).
std::string QuotedProgram(const std::string& program) {
  if (program.empty() || program.find_first_of(" \t") != std::string::npos) return "\"" + program + "\"";
  return program;
}

// An argument in quotes: a quote becomes backslash-quote, and the backslashes before a
// quote (or before the closing quote) are doubled.
std::string QuotedArgument(const std::string& argument) {
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> arguments = SplitCommandLine(line);
  QZ_FUZZ_CHECK(!arguments.empty());
  // The program name never starts with a quote, and holds none in its quoted form.
  QZ_FUZZ_CHECK(!arguments[0].starts_with('"'));
  if (line.starts_with('"')) QZ_FUZZ_CHECK(arguments[0].find('"') == std::string::npos);

  std::string requoted = QuotedProgram(arguments[0]);
  for (std::size_t i = 1; i < arguments.size(); ++i) requoted += " " + QuotedArgument(arguments[i]);
  QZ_FUZZ_CHECK(SplitCommandLine(requoted) == arguments);
  return 0;
}
