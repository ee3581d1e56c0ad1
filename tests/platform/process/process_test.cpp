// Processes, time and the string table, on both backends.
#include <gtest/gtest.h>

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

TEST(LocalTime, IsAPlausibleDateAndTime) {
  const pf::LocalTime now = pf::CurrentLocalTime();
  EXPECT_GE(now.year, 2020);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12);
  EXPECT_TRUE(now.day >= 1 && now.day <= 31);
  EXPECT_TRUE(now.hour >= 0 && now.hour <= 23);
  EXPECT_TRUE(now.minute >= 0 && now.minute <= 59);
  EXPECT_TRUE(now.second >= 0 && now.second <= 60);
}

TEST(TickCount, MovesOnWhileTheThreadSleeps) {
  // The system's tick count moves in steps of up to some 16 ms: only its direction counts.
  const std::uint32_t before = pf::TickCount();
  pf::SleepMilliseconds(100);
  EXPECT_GT(static_cast<std::uint32_t>(pf::TickCount() - before), 0u);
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
