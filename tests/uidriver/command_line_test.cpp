// The driver's command lines: its own options, and the program's command line, which the
// started program must split back into exactly the words the driver was given.
#include "command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::uidriver {
namespace {

// The system's own splitting of a command line (program name first).
std::vector<std::string> SplitAsTheSystemDoes(const std::string& line) {
  // Asks for the needed length first; with -1 the count includes the terminating null, so the
  // second call fills a buffer of exactly that size, converting in the active ANSI code page.
  const int wide_length = MultiByteToWideChar(CP_ACP, 0, line.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, line.c_str(), -1, wide.data(), wide_length);
  int count = 0;
  // CommandLineToArgvW applies the system's splitting rules, so it is the reference the driver's
  // joining must match; it returns one block, released with LocalFree below.
  LPWSTR* words = CommandLineToArgvW(wide.c_str(), &count);
  std::vector<std::string> result;
  for (int i = 0; i < count; ++i) {
    // Same two-call pattern for each word; the length counts the null, which the resize below
    // drops so the words compare equal to the originals.
    const int length = WideCharToMultiByte(CP_ACP, 0, words[i], -1, nullptr, 0, nullptr, nullptr);
    std::string word(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, words[i], -1, word.data(), length, nullptr, nullptr);
    word.resize(word.size() - 1);  // the terminator
    result.push_back(word);
  }
  LocalFree(words);
  return result;
}

// Round trip: each case is joined by WindowsCommandLine and must split back into the same words,
// covering an empty word, a tab, embedded quotes, and runs of backslashes before a quote.
TEST(WindowsCommandLine, IsSplitBackIntoTheSameWords) {
  const std::vector<std::vector<std::string>> cases = {
      {"probe.exe", "plain", "C:\\folder\\file.txt"},
      {"C:\\Program Files\\probe.exe", "two words", "tab\there"},
      {"probe.exe", "", "after an empty one"},
      // backslashes before the closing quote
      {"probe.exe", "C:\\folder with blank\\", "\\\\server\\share\\"},
      {"probe.exe", "say \"hi\"", "\"", "back\\\"slash quote", "back\\\\\"slashes"},
      {"probe.exe", "C:\\no\\blank\\"},  // a trailing backslash without quoting stays literal
  };
  for (const std::vector<std::string>& words : cases) {
    const std::string line = WindowsCommandLine(words);
    // The joined line is printed on failure so the quoting that went wrong can be seen.
    EXPECT_EQ(SplitAsTheSystemDoes(line), words) << line;
  }
}

// Everything after the first "--" belongs to the program, so its own "--record" and "--" must come
// through untouched; "no" in lower case still gives kNo.
TEST(DriverOptions, ReadsTheOptionsAndLeavesTheProgramsWordsAsTheyAre) {
  std::string error;
  const std::optional<DriverOptions> options =
      ParseDriverOptions({"--answers", "Yes,no,OK", "--record", "log.txt", "--timeout", "30", "--",
                          "probe.exe", "--record", "--"},
                         error);
  // ASSERT stops the test before options is dereferenced when parsing failed.
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->record_path, "log.txt");
  EXPECT_EQ(options->answers, (std::vector<Answer>{Answer::kYes, Answer::kNo, Answer::kOk}));
  EXPECT_EQ(options->timeout_seconds, 30u);
  EXPECT_EQ(options->program, (std::vector<std::string>{"probe.exe", "--record", "--"}));
}

// Each case must both fail and leave a message: missing record, missing "--", no program, an
// unknown or empty answer, a zero or non-numeric timeout, or an unknown option.
TEST(DriverOptions, RefusesWhatItCannotCarryOut) {
  const std::vector<std::vector<std::string>> cases = {
      {"--answers", "Yes", "--", "probe.exe"},  // no record
      {"--record", "log.txt", "probe.exe"},     // no "--"
      {"--record", "log.txt", "--"},            // no program
      {"--record", "log.txt", "--answers", "Yes,Maybe", "--", "probe.exe"},
      {"--record", "log.txt", "--answers", "Yes,", "--", "probe.exe"},
      {"--record", "log.txt", "--timeout", "0", "--", "probe.exe"},
      {"--record", "log.txt", "--timeout", "5s", "--", "probe.exe"},
      {"--record", "log.txt", "--wait", "5", "--", "probe.exe"},
  };
  for (const std::vector<std::string>& words : cases) {
    std::string error;
    std::string joined;
    // Joined only to label a failing case in the output.
    for (const std::string& word : words) joined += word + " ";
    EXPECT_FALSE(ParseDriverOptions(words, error)) << joined;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace qz::uidriver
