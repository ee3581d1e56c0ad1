// The driver's own options, and the quoting of the started program's command line.
#include "command_line.h"

#include <charconv>

#include "format/ascii.h"

namespace qz::uidriver {

namespace {

std::optional<Answer> AnswerNamed(std::string_view name) {
  for (const Answer answer : {Answer::kOk, Answer::kYes, Answer::kNo}) {
    if (EqualsIgnoreAsciiCase(name, AnswerName(answer))) return answer;
  }
  return std::nullopt;
}

// "Yes,No,OK": an empty list scripts nothing; an empty or unknown name is an error.
std::optional<std::vector<Answer>> ParseAnswerList(std::string_view list, std::string& error) {
  std::vector<Answer> answers;
  if (list.empty()) return answers;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    const std::string_view name = list.substr(start, comma - start);
    const std::optional<Answer> answer = AnswerNamed(name);
    if (!answer) {
      error = "unknown answer \"" + std::string(name) + "\" (Yes, No or OK)";
      return std::nullopt;
    }
    answers.push_back(*answer);
    if (comma == std::string_view::npos) return answers;
    start = comma + 1;
  }
}

std::optional<std::uint64_t> ParseSeconds(std::string_view text) {
  std::uint64_t seconds = 0;
  const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (result != std::errc() || end != text.data() + text.size() || seconds == 0) {
    return std::nullopt;
  }
  return seconds;
}

// The program name is read by other rules than the arguments: it runs to the next blank,
// or, when it starts with a quote, to the next quote, with no escapes at all. A file name
// holds no quote, so quoting the whole name when it has a blank is enough.
std::string QuoteProgramName(std::string_view name) {
  if (!name.empty() && name.find_first_of(" \t") == std::string_view::npos) {
    return std::string(name);
  }
  return "\"" + std::string(name) + "\"";
}

// An argument: blanks and tabs separate arguments, a quote toggles quoting, and
// backslashes are literal except before a quote, where 2n backslashes give n backslashes
// and a toggle, and 2n+1 give n backslashes and a literal quote. So inside quotes every
// quote becomes \", and the backslashes before it, and before the closing quote, double.
std::string QuoteArgument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

}  // namespace

std::string_view AnswerName(Answer answer) {
  switch (answer) {
    case Answer::kOk: return "OK";
    case Answer::kYes: return "Yes";
    case Answer::kNo: return "No";
  }
  return "?";
}

std::optional<DriverOptions> ParseDriverOptions(const std::vector<std::string>& words,
                                                std::string& error) {
  DriverOptions options;
  std::size_t i = 0;
  for (; i < words.size() && words[i] != "--"; ++i) {
    const std::string& option = words[i];
    if (i + 1 >= words.size()) {
      error = option + " needs a value";
      return std::nullopt;
    }
    const std::string& value = words[++i];
    if (option == "--record") {
      options.record_path = value;
    } else if (option == "--answers") {
      std::optional<std::vector<Answer>> answers = ParseAnswerList(value, error);
      if (!answers) return std::nullopt;
      options.answers = std::move(*answers);
    } else if (option == "--hold-while") {
      options.hold_path = value;
    } else if (option == "--timeout") {
      options.timeout_seconds = ParseSeconds(value);
      if (!options.timeout_seconds) {
        error = "--timeout needs a whole number of seconds above 0, not \"" + value + "\"";
        return std::nullopt;
      }
    } else {
      error = "unknown option " + option;
      return std::nullopt;
    }
  }
  if (options.record_path.empty()) {
    error = "--record FILE is required";
    return std::nullopt;
  }
  if (i + 1 >= words.size()) {
    error = "-- PROGRAM is required";
    return std::nullopt;
  }
  options.program.assign(words.begin() + static_cast<std::ptrdiff_t>(i + 1), words.end());
  return options;
}

std::string WindowsCommandLine(const std::vector<std::string>& program) {
  std::string line;
  for (std::size_t i = 0; i < program.size(); ++i) {
    if (i > 0) line += ' ';
    line += i == 0 ? QuoteProgramName(program[i]) : QuoteArgument(program[i]);
  }
  return line;
}

}  // namespace qz::uidriver
