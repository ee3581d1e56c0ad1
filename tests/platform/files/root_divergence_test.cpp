// Windows rules that Wine cannot show on this machine, checked on the posix backend only.
// Wine leaves the read-only attribute to the kernel, which lets root write anything, so
// under Wine as root these opens and copies succeed (as an ordinary user Wine refuses
// them with access denied, as Windows does). Wine also takes a rename that only changes
// letter case as done already, where Windows gives the file its new spelling.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/profile.h"
#include "scratch_folder.h"

namespace qz::platform {
namespace {

using test::ReadText;
using test::ScratchFolder;
using test::WriteText;

TEST(ReadOnlyAsRootTest, ReadOnlyFileCannotBeOpenedForWriting) {
  ScratchFolder scratch;
  const std::string path = scratch / "locked.txt";
  WriteText(path, "keep");
  ASSERT_TRUE(SetAttributesReadOnly(path));
  const OpenMode writing_modes[] = {
      OpenMode::kReadWriteExclusiveExisting, OpenMode::kReadWriteShareReadExisting,
      OpenMode::kWriteExclusiveCreateAlways, OpenMode::kWriteExclusiveOpenAlways,
      OpenMode::kWriteSharedCreateAlways,
  };
  for (OpenMode mode : writing_modes) {
    FileHandle file = OpenFile(path, mode);
    EXPECT_FALSE(file.valid());
    EXPECT_EQ(LastError(), kErrorAccessDenied);
    if (file.valid()) static_cast<void>(CloseFile(file));  // the test's own handle; its close is not what is checked
  }
  EXPECT_EQ(ReadText(path), "keep");  // reading is still allowed, and nothing was truncated
}

TEST(ReadOnlyAsRootTest, CopyDoesNotOverwriteReadOnlyTarget) {
  ScratchFolder scratch;
  WriteText(scratch / "source.txt", "new");
  WriteText(scratch / "target.txt", "old");
  ASSERT_TRUE(SetAttributesReadOnly(scratch / "target.txt"));
  EXPECT_FALSE(CopyFile(scratch / "source.txt", scratch / "target.txt", true));
  EXPECT_EQ(LastError(), kErrorAccessDenied);
  EXPECT_EQ(ReadText(scratch / "target.txt"), "old");
}

// The profile writer opens the file for writing: a read-only file refuses it.
TEST(ReadOnlyAsRootTest, ProfileWriteLeavesReadOnlyFileAlone) {
  ScratchFolder scratch;
  const std::string path = scratch / "QZUpdate.ini";
  WriteText(path, "[Status]\r\nCurStat=1\r\n");
  ASSERT_TRUE(SetAttributesReadOnly(path));
  EXPECT_FALSE(WriteProfileString("Status", "CurStat", "3", path));
  EXPECT_EQ(LastError(), kErrorAccessDenied);
  EXPECT_EQ(ReadText(path), "[Status]\r\nCurStat=1\r\n");
  EXPECT_EQ(ReadProfileInt("Status", "CurStat", 0, path), 1) << "reading is still allowed";
}

TEST(CaseOnlyRenameTest, RenameTakesTheNewSpelling) {
  ScratchFolder scratch;
  WriteText(scratch / "lower.txt", "L");
  ASSERT_TRUE(MoveFile(scratch / "lower.txt", scratch / "LOWER.TXT"));
  const std::vector<FolderEntry> entries = ListFolder(scratch / "*.txt");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "LOWER.TXT");
}

}  // namespace
}  // namespace qz::platform
