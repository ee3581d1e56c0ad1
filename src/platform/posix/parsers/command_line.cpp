/*
 * Walks the line once with one shared index: the program name is read first by its own rule, then
 * each later argument is built character by character, with a quoting flag deciding whether a
 * blank ends it.
 */
#include "platform/posix/parsers/command_line.h"

namespace qz::platform::posix {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  const std::size_t n = line.size();

  // The program name: quotes only delimit it.
  std::string program;
  if (i < n && line[i] == '"') {
    ++i;
    while (i < n && line[i] != '"') program += line[i++];
    if (i < n) ++i;
  } else {
    while (i < n && !IsBlank(line[i])) program += line[i++];
  }
  // Pushed even when empty, so an empty line still gives one empty argument.
  arguments.push_back(program);

  for (;;) {
    while (i < n && IsBlank(line[i])) ++i;
    // Trailing blanks end the loop here without adding an empty argument.
    if (i >= n) break;
    std::string argument;
    bool quoted = false;
    while (i < n && (quoted || !IsBlank(line[i]))) {
      if (line[i] == '\\') {
        std::size_t backslashes = 0;
        while (i < n && line[i] == '\\') {
          ++backslashes;
          ++i;
        }
        if (i < n && line[i] == '"') {
          argument.append(backslashes / 2, '\\');
          // For example, three backslashes and a quote give one backslash and a literal quote.
          if (backslashes % 2 == 1) {
            argument += '"';
            ++i;
          }
          // An even count leaves the quote for the toggle below.
        } else {
          argument.append(backslashes, '\\');
        }
      } else if (line[i] == '"') {
        // A doubled quote adds one quote and stays inside quoting.
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          argument += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        argument += line[i++];
      }
    }
    // A bare pair of quotes yields an empty argument here.
    arguments.push_back(argument);
  }
  return arguments;
}

}  // namespace qz::platform::posix
