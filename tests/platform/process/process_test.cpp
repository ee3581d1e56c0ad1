// Processes, time and the string table, on both backends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <tuple>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "scratch_folder.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;

TEST(StartProcess, FailsForAModuleThatIsNotThere) {
  ScratchFolder folder;
  EXPECT_FALSE(pf::StartProcess(folder / "Orvane7.exe", "Orvane7.exe"));
}

TEST(StartProcess, FailsForAFileThatCannotRun) {
  ScratchFolder folder;
  WriteBytes(folder / "Orvane7.exe", Bytes{0x00, 0x07, 0x0E, 0x15, 0x1C});
  EXPECT_FALSE(pf::StartProcess(folder / "Orvane7.exe", "Orvane7.exe"));
}

// CreateProcess opens the module for reading, sharing reading only: a handle that denies
// reading, or one open for writing, keeps the module from being started.
TEST(StartProcess, FailsForAModuleThatAHandleKeepsOut) {
  for (const pf::OpenMode held_as : {pf::OpenMode::kReadExclusiveExisting, pf::OpenMode::kReadWriteShareReadExisting}) {
    ScratchFolder folder;
    WriteBytes(folder / "Orvane7.exe", Bytes{'M', 'Z', 0x00, 0x00});
    const pf::FileHandle held = pf::OpenFile(folder / "Orvane7.exe", held_as);
    ASSERT_TRUE(held.valid());
    EXPECT_FALSE(pf::StartProcess(folder / "Orvane7.exe", "Orvane7.exe"));
    EXPECT_EQ(pf::LastError(), pf::kErrorSharingViolation);
    EXPECT_TRUE(pf::CloseFile(held));
  }
}

// The fields of a local time, for comparing and printing.
std::tuple<int, int, int, int, int, int> Fields(const pf::LocalTime& t) {
  return {t.year, t.month, t.day, t.hour, t.minute, t.second};
}

pf::LocalTime HostLocalTime(std::time_t at) {
  const std::tm local = *std::localtime(&at);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

TEST(LocalTime, IsTheHostsLocalTimeOfThatMoment) {
  // Every field against the C library's local time of a second read just before and one
  // read just after: a month counted from 0, a year from 1900, UTC in place of local time
  // or a stale value each differ from both.
  const std::time_t before = std::time(nullptr);
  const pf::LocalTime now = pf::CurrentLocalTime();
  const std::time_t after = std::time(nullptr);
  bool matched = false;
  for (std::time_t at = before; at <= after && !matched; ++at) {
    matched = Fields(now) == Fields(HostLocalTime(at));
  }
  EXPECT_TRUE(matched) << "got " << now.year << "-" << now.month << "-" << now.day << " " << now.hour << ":"
                       << now.minute << ":" << now.second;
}

TEST(SleepAndTickCount, TheSleepLastsAtLeastItsTimeAndTheTickCountFollowsIt) {
  // Measured by the monotonic clock around it: a sleep that returns at once, or counts in
  // another unit, is shorter. The tick count moves in steps of up to some 16 ms, so it may
  // lag the monotonic clock by one step either way, never count time that did not pass.
  constexpr std::uint32_t kSleep = 50;
  constexpr std::uint32_t kTickStep = 16;
  const auto clock_before = std::chrono::steady_clock::now();
  const std::uint32_t ticks_before = pf::TickCount();
  pf::SleepMilliseconds(kSleep);
  const std::uint32_t ticks = pf::TickCount() - ticks_before;
  const auto slept = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                            clock_before).count();
  // The system rounds a sleep to its timer's step, which may end it up to a millisecond early.
  EXPECT_GE(slept, kSleep - 1);
  EXPECT_GE(ticks, kSleep - kTickStep);
  EXPECT_LE(ticks, static_cast<std::uint32_t>(slept) + kTickStep);
}

TEST(StringTable, HoldsTheUpdaterTextsAndCutsThemToTheBuffer) {
  EXPECT_EQ(pf::LoadText(4), "Color Inks");
  EXPECT_EQ(pf::LoadText(8), "Wizards");
  EXPECT_EQ(pf::LoadText(101), "File %d of %d");
  EXPECT_EQ(pf::LoadText(105), "Orvane Updater");
  EXPECT_EQ(pf::LoadText(115), "An Unknow Error Occured.");
  EXPECT_EQ(pf::LoadText(105, 7), "Orvane");
  EXPECT_EQ(pf::LoadText(3), "");
}

}  // namespace
}  // namespace qz::test
