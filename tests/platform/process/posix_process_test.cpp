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

// Waits until the started program has put its file in place. The program writes the
// file under another name and renames it when it is complete, so the name appearing is
// the signal that the whole text is there.
std::string WaitForText(const std::string& path) {
  constexpr int kPatienceMilliseconds = 60000;  // only a program that never writes waits this long
  for (int waited = 0; waited < kPatienceMilliseconds && !pf::PathExists(path); waited += 10) {
    pf::SleepMilliseconds(10);
  }
  return pf::PathExists(path) ? ReadText(path) : std::string("<not written>");
}

TEST(StartProcess, RunsAScriptWithoutItsRunBitThroughItsInterpreter) {
  ScratchFolder folder;
  // The script writes its arguments, one a line, beside itself, then renames the
  // complete file into place.
  WriteText(folder / "Orvane7.exe",
            "#!/bin/sh\nd=\"$(dirname \"$0\")\"\n"
            "for a in \"$@\"; do echo \"$a\"; done > \"$d/args.tmp\" && mv \"$d/args.tmp\" \"$d/args.txt\"\n");
  ASSERT_TRUE(pf::StartProcess(folder / "Orvane7.exe", R"(Orvane7.exe /open "two words" a\"b)"));
  EXPECT_EQ(WaitForText(folder / "args.txt"), "/open\ntwo words\na\"b\n");
}

// The host has no elevation: the application is started as the updater's user, the same way.
TEST(StartProcessAsTheDesktopUser, StartsAsStartProcessDoes) {
  ScratchFolder folder;
  WriteText(folder / "Orvane7.exe",
            "#!/bin/sh\nd=\"$(dirname \"$0\")\"\n"
            "for a in \"$@\"; do echo \"$a\"; done > \"$d/args.tmp\" && mv \"$d/args.tmp\" \"$d/args.txt\"\n");
  ASSERT_TRUE(pf::StartProcessAsTheDesktopUser(folder / "Orvane7.exe", R"(Orvane7.exe /fromupdate "two words")"));
  EXPECT_EQ(WaitForText(folder / "args.txt"), "/fromupdate\ntwo words\n");
  EXPECT_EQ(pf::LastStartWay(), pf::StartWay::kAsThisProcess);
  EXPECT_FALSE(pf::StartProcessAsTheDesktopUser(folder / "Missing.exe", "Missing.exe"));
}

}  // namespace
}  // namespace qz::test
