// The posix backend's way of starting a Windows program: the command line split as
// Windows splits it, and a file run without its run bit.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/posix/parsers/command_line.h"
#include "platform/process.h"
#include "scratch_folder.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;
using qz::platform::posix::SplitCommandLine;

TEST(SplitCommandLine, SplitsAsWindowsProgramsDo) {
  struct Case {
    const char* line;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"Orvane7.exe", {"Orvane7.exe"}},
      {"", {""}},
      {"Orvane7.exe  /a\t b", {"Orvane7.exe", "/a", "b"}},
      {R"("C:\Program Files\Orvane 7\Orvane7.exe" x)", {R"(C:\Program Files\Orvane 7\Orvane7.exe)", "x"}},
      // The program name takes no escapes: its backslash stays before the quote.
      {R"(C:\a\"b c" d)", {R"(C:\a\"b)", "c d"}},
      {R"(p "a b" c)", {"p", "a b", "c"}},
      {R"(p a\\b a\\\"b a\\"b c" d)", {"p", R"(a\\b)", R"(a\"b)", R"(a\b c)", "d"}},
      {R"(p "a""b" "")", {"p", "a\"b", ""}},
      {R"(p C:\dir\ x)", {"p", R"(C:\dir\)", "x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << c.line;
}

// Waits until the started program has written its file.
std::string WaitForText(const std::string& path) {
  for (int i = 0; i < 200 && !pf::PathExists(path); ++i) pf::SleepMilliseconds(25);
  pf::SleepMilliseconds(50);
  return pf::PathExists(path) ? ReadText(path) : std::string("<not written>");
}

TEST(StartProcess, RunsAScriptWithoutItsRunBitThroughItsInterpreter) {
  ScratchFolder folder;
  // The script writes its arguments, one a line, beside itself.
  WriteText(folder / "Orvane7.exe",
            "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n");
  ASSERT_TRUE(pf::StartProcess(folder / "Orvane7.exe", R"(Orvane7.exe /open "two words" a\"b)"));
  EXPECT_EQ(WaitForText(folder / "args.txt"), "/open\ntwo words\na\"b\n");
}

}  // namespace
}  // namespace qz::test
