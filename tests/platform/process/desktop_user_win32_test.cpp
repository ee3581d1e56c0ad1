// The Windows backend's start of the application for the user of the desktop session: the
// way each start takes, by whether this process is elevated, whether the desktop has a
// shell window and how long the command line is. Under Wine a process runs elevated and
// the null display driver has no shell, so the test puts a window of its own there: the
// desktop user's way is then taken with this process's own token: Wine shows the way and
// that the program runs with its command line, not another user's rights.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/files.h"
#include "platform/process.h"
#include "scratch_folder.h"

// Exported by user32.dll, declared by no header of the toolchain.
extern "C" __declspec(dllimport) BOOL WINAPI SetShellWindow(HWND window);

namespace qz::test {
namespace {

namespace pf = qz::platform;

bool ThisProcessIsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool elevated =
      GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) && elevation.TokenIsElevated;
  CloseHandle(token);
  return elevated;
}

// This test program, told to run no test and to write its (empty) report to `report`:
// the report appearing shows that the program ran with the whole command line.
std::string ThisProgram() {
  std::string module(MAX_PATH, '\0');
  module.resize(GetModuleFileNameA(nullptr, module.data(), static_cast<DWORD>(module.size())));
  return module;
}

std::string CommandLine(const std::string& module, const std::string& report, std::size_t padding) {
  // A filter pattern that names no test either, to make the line as long as a case needs.
  return "\"" + module + "\" --gtest_filter=NoSuchSuite.NoSuchTest:" + std::string(padding, 'x') +
         " --gtest_output=xml:" + report;
}

// Whether the program's report is written whole (it ends the program's run).
bool WrittenWhole(const std::string& path) {
  const auto whole = [&] { return pf::PathExists(path) && ReadText(path).find("</testsuites>") != std::string::npos; };
  for (int waited = 0; waited < 60000 && !whole(); waited += 20) pf::SleepMilliseconds(20);
  return whole();
}

TEST(StartProcessAsTheDesktopUser, TakesTheShellsTokenWhenElevatedAndFallsBackWhenItCannot) {
  const bool elevated = ThisProcessIsElevated();
  const pf::StartWay refused = elevated ? pf::StartWay::kAsThisProcessAfterRefusal : pf::StartWay::kAsThisProcess;
  const pf::StartWay taken = elevated ? pf::StartWay::kAsTheDesktopUser : pf::StartWay::kAsThisProcess;
  ASSERT_EQ(GetShellWindow(), nullptr) << "the desktop already has a shell window";
  const struct {
    const char* what;
    bool shell_window;
    std::size_t padding;  // of the command line, which the token's way takes up to 1024 characters
    pf::StartWay way;
  } cases[] = {
      {"no shell window", false, 0, refused},
      {"a shell window", true, 0, taken},
      {"a shell window, a command line too long for the token's way", true, 1100, refused},
  };
  const std::string module = ThisProgram();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    HWND shell = nullptr;
    if (c.shell_window) {
      shell = CreateWindowExA(0, "STATIC", "shell", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      ASSERT_NE(shell, nullptr);
      ASSERT_TRUE(SetShellWindow(shell));
    }
    const std::string report = folder / "report.xml";
    EXPECT_TRUE(pf::StartProcessAsTheDesktopUser(module, CommandLine(module, report, c.padding)));
    EXPECT_EQ(pf::LastStartWay(), c.way);
    EXPECT_TRUE(WrittenWhole(report)) << "the program did not run with its command line";
    // The shell window goes with its window: the next case, and every other test, find none.
    if (shell != nullptr) {
      EXPECT_TRUE(DestroyWindow(shell));
    }
    ASSERT_EQ(GetShellWindow(), nullptr);
  }
  EXPECT_FALSE(pf::StartProcessAsTheDesktopUser(module + ".missing.exe", "missing.exe"));
}

}  // namespace
}  // namespace qz::test
