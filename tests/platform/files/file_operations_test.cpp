// Copy, move, delete and the read-only attribute.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/profile.h"
#include "scratch_folder.h"
#include "test_user.h"

namespace qz::platform {
namespace {

using test::ReadText;
using test::ScratchFolder;
using test::WriteText;

// A read-only file refuses deletion with access denied, and its contents stay as they were.
// Clearing the attribute is enough for the same DeleteFile call to succeed and remove the path.
TEST(ReadOnlyTest, ReadOnlyFileRefusesDeletionUntilMadeNormal) {
  ScratchFolder scratch;
  const std::string path = scratch / "locked.txt";
  WriteText(path, "keep");
  ASSERT_TRUE(SetAttributesReadOnly(path));

  EXPECT_FALSE(DeleteFile(path));
  EXPECT_EQ(LastError(), kErrorAccessDenied);
  EXPECT_EQ(ReadText(path), "keep");

  ASSERT_TRUE(SetAttributesNormal(path));
  EXPECT_TRUE(DeleteFile(path));
  EXPECT_FALSE(PathExists(path));
}

// A read-only file cannot be opened for writing, overwritten by a copy or written by the
// profile writer: access denied (5), and its bytes stay. Windows and the emulation refuse
// whoever asks; Wine leaves it to the kernel, which refuses an ordinary user only.
TEST(ReadOnlyTest, ReadOnlyFileCannotBeOpenedForWriting) {
  // The three tests that expect a refused write begin with this skip. The deletion test above does
  // not, so it runs wherever the attribute exists.
  QZ_SKIP_WITH_REASON(test::WhyReadOnlyFilesAreWritable());
  ScratchFolder scratch;
  const std::string path = scratch / "locked.txt";
  WriteText(path, "keep");
  ASSERT_TRUE(SetAttributesReadOnly(path));
  // Each open mode that asks for write access is tried. This includes the create-always modes,
  // which would truncate the file if they were let through; the final read checks for that.
  const OpenMode writing_modes[] = {
      OpenMode::kReadWriteExclusiveExisting, OpenMode::kReadWriteShareReadExisting,
      OpenMode::kWriteExclusiveCreateAlways, OpenMode::kWriteExclusiveOpenAlways,
      OpenMode::kWriteSharedCreateAlways,
  };
  for (OpenMode mode : writing_modes) {
    SCOPED_TRACE(static_cast<int>(mode));
    FileHandle file = OpenFile(path, mode);
    EXPECT_FALSE(file.valid());
    EXPECT_EQ(LastError(), kErrorAccessDenied);
    if (file.valid()) static_cast<void>(CloseFile(file));  // the test's own handle; its close is not what is checked
  }
  EXPECT_EQ(ReadText(path), "keep");  // reading is still allowed, and nothing was truncated
}

// The third argument allows an existing target to be overwritten, as CopyFileTest shows. The
// refusal therefore comes from the read-only attribute and not from the target existing.
TEST(ReadOnlyTest, CopyDoesNotOverwriteReadOnlyTarget) {
  QZ_SKIP_WITH_REASON(test::WhyReadOnlyFilesAreWritable());
  ScratchFolder scratch;
  WriteText(scratch / "source.txt", "new");
  WriteText(scratch / "target.txt", "old");
  ASSERT_TRUE(SetAttributesReadOnly(scratch / "target.txt"));
  EXPECT_FALSE(CopyFile(scratch / "source.txt", scratch / "target.txt", true));
  EXPECT_EQ(LastError(), kErrorAccessDenied);
  EXPECT_EQ(ReadText(scratch / "target.txt"), "old");
}

// The refused profile write leaves the file unchanged byte for byte, so the CRLF line ends must
// survive too. The value stays 1 and never becomes the 3 that was asked for.
TEST(ReadOnlyTest, ProfileWriteLeavesReadOnlyFileAlone) {
  QZ_SKIP_WITH_REASON(test::WhyReadOnlyFilesAreWritable());
  ScratchFolder scratch;
  const std::string path = scratch / "QZUpdate.ini";
  WriteText(path, "[Status]\r\nCurStat=1\r\n");
  ASSERT_TRUE(SetAttributesReadOnly(path));
  EXPECT_FALSE(WriteProfileString("Status", "CurStat", "3", path));
  EXPECT_EQ(LastError(), kErrorAccessDenied);
  EXPECT_EQ(ReadText(path), "[Status]\r\nCurStat=1\r\n");
  EXPECT_EQ(ReadProfileInt("Status", "CurStat", 0, path), 1) << "reading is still allowed";
}

// The error tells which part is missing. An absent last name gives file not found. An absent
// folder on the way, written with a backslash inside the joined name, gives path not found.
TEST(ReadOnlyTest, AttributesOfMissingPathFail) {
  ScratchFolder scratch;
  EXPECT_FALSE(SetAttributesNormal(scratch / "absent.txt"));
  EXPECT_EQ(LastError(), kErrorFileNotFound);
  EXPECT_FALSE(SetAttributesReadOnly(scratch / "no folder\\absent.txt"));
  EXPECT_EQ(LastError(), kErrorPathNotFound);
}

TEST(DeleteFileTest, MissingFileFolderOrPathFail) {
  ScratchFolder scratch;
  ASSERT_EQ(CreateFolder(scratch / "sub"), 0u);
  struct Case {
    const char* name;
    std::uint32_t error;
  };
  // The folder case fails with access denied, not file not found. The folder must still exist
  // afterwards.
  const Case cases[] = {
      {"absent.txt", kErrorFileNotFound},
      {"no folder\\absent.txt", kErrorPathNotFound},
      {"sub", kErrorAccessDenied},  // DeleteFile removes no folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DeleteFile(scratch / c.name));
    EXPECT_EQ(LastError(), c.error);
  }
  EXPECT_TRUE(PathExists(scratch / "sub"));
}

// MoveFile never replaces an existing target. After the refusal, both files keep their own
// contents.
TEST(MoveFileTest, MovesAndRefusesAnExistingTarget) {
  ScratchFolder scratch;
  WriteText(scratch / "a.txt", "A");
  WriteText(scratch / "b.txt", "B");

  EXPECT_FALSE(MoveFile(scratch / "a.txt", scratch / "b.txt"));
  EXPECT_EQ(LastError(), kErrorAlreadyExists);
  EXPECT_EQ(ReadText(scratch / "a.txt"), "A");
  EXPECT_EQ(ReadText(scratch / "b.txt"), "B");

  ASSERT_EQ(CreateFolder(scratch / "sub"), 0u);
  // A single move changes both the folder and the name.
  ASSERT_TRUE(MoveFile(scratch / "a.txt", scratch / "sub\\c.txt"));
  EXPECT_FALSE(PathExists(scratch / "a.txt"));
  EXPECT_EQ(ReadText(scratch / "sub\\c.txt"), "A");

  // a.txt is gone after the move, so moving it again reports file not found. A missing target
  // folder reports path not found, even though the source b.txt exists.
  EXPECT_FALSE(MoveFile(scratch / "a.txt", scratch / "d.txt"));
  EXPECT_EQ(LastError(), kErrorFileNotFound);
  EXPECT_FALSE(MoveFile(scratch / "b.txt", scratch / "no folder\\b.txt"));
  EXPECT_EQ(LastError(), kErrorPathNotFound);
}

// The read-only attribute stops deletion but not a move. A folder moves together with everything
// in it.
TEST(MoveFileTest, ReadOnlyFileAndFolderMove) {
  ScratchFolder scratch;
  WriteText(scratch / "ro.txt", "R");
  ASSERT_TRUE(SetAttributesReadOnly(scratch / "ro.txt"));
  EXPECT_TRUE(MoveFile(scratch / "ro.txt", scratch / "ro2.txt"));
  static_cast<void>(SetAttributesNormal(scratch / "ro2.txt"));  // clean-up or setup: the next step tells

  ASSERT_EQ(CreateFolder(scratch / "old"), 0u);
  WriteText(scratch / "old\\inner.txt", "I");
  EXPECT_TRUE(MoveFile(scratch / "old", scratch / "new"));
  EXPECT_EQ(ReadText(scratch / "new\\inner.txt"), "I");
}

// A rename that changes only letter case leaves one file, not two, and it reads back under the new
// name.
TEST(MoveFileTest, RenameThatOnlyChangesLetterCaseSucceeds) {
  ScratchFolder scratch;
  WriteText(scratch / "lower.txt", "L");
  ASSERT_TRUE(MoveFile(scratch / "lower.txt", scratch / "LOWER.TXT"));
  EXPECT_EQ(ReadText(scratch / "LOWER.TXT"), "L");
  EXPECT_EQ(ListFolder(scratch / "*.txt").size(), 1u);
}

// With the third argument false, an existing target is refused with file exists, a different code
// from MoveFile's already exists. With true, the target is replaced and the source is left as it
// was.
TEST(CopyFileTest, OverwriteDecidesAboutAnExistingTarget) {
  ScratchFolder scratch;
  const std::string source = scratch / "source.txt";
  const std::string target = scratch / "target.txt";
  WriteText(source, "new");

  ASSERT_TRUE(CopyFile(source, target, false));
  EXPECT_EQ(ReadText(target), "new");

  WriteText(target, "old target");
  EXPECT_FALSE(CopyFile(source, target, false));
  EXPECT_EQ(LastError(), kErrorFileExists);
  EXPECT_EQ(ReadText(target), "old target");

  ASSERT_TRUE(CopyFile(source, target, true));
  EXPECT_EQ(ReadText(target), "new");
  EXPECT_EQ(ReadText(source), "new");

  EXPECT_FALSE(CopyFile(scratch / "absent.txt", target, true));
  EXPECT_EQ(LastError(), kErrorFileNotFound);
  EXPECT_FALSE(CopyFile(source, scratch / "no folder\\t.txt", true));
  EXPECT_EQ(LastError(), kErrorPathNotFound);
}

// The copy takes the source's read-only attribute. This shows in DeleteFile refusing the copy with
// access denied.
TEST(CopyFileTest, CopyOfReadOnlyFileIsReadOnly) {
  ScratchFolder scratch;
  const std::string source = scratch / "source.txt";
  WriteText(source, "ro");
  ASSERT_TRUE(SetAttributesReadOnly(source));
  ASSERT_TRUE(CopyFile(source, scratch / "copy.txt", false));
  EXPECT_EQ(ReadText(scratch / "copy.txt"), "ro");
  EXPECT_FALSE(DeleteFile(scratch / "copy.txt"));
  EXPECT_EQ(LastError(), kErrorAccessDenied);
}

}  // namespace
}  // namespace qz::platform
