// Share modes hold between processes: a file held open by another process refuses what
// it would refuse within one process.
#include <gtest/gtest.h>

#include "child_process.h"
#include "platform/files.h"
#include "scratch_folder.h"

namespace qz::platform {
namespace {

using test::ChildHoldingFile;
using test::ScratchFolder;
using test::WriteText;

// The child holds the file open for exclusive reading. While it does, each call this process makes
// on the path fails with a sharing violation, whatever mode or operation it asks for: a second
// exclusive open, a create-always write that would truncate, a delete and a move.
TEST(CrossProcessShareTest, ExclusiveOpenInAnotherProcessRefusesEverything) {
  ScratchFolder scratch;
  const std::string path = scratch / "held.txt";
  WriteText(path, "held");
  {
    ChildHoldingFile child(path, OpenMode::kReadExclusiveExisting);
    ASSERT_TRUE(child.holding());
    EXPECT_FALSE(OpenFile(path, OpenMode::kReadExclusiveExisting).valid());
    EXPECT_EQ(LastError(), kErrorSharingViolation);
    EXPECT_FALSE(OpenFile(path, OpenMode::kWriteSharedCreateAlways).valid());
    EXPECT_EQ(LastError(), kErrorSharingViolation);
    EXPECT_FALSE(DeleteFile(path));
    EXPECT_EQ(LastError(), kErrorSharingViolation);
    EXPECT_FALSE(MoveFile(path, scratch / "moved.txt"));
    EXPECT_EQ(LastError(), kErrorSharingViolation);
  }
  // The child's scope has ended by now, so the same exclusive open that failed above succeeds.
  // This shows the refusals came from the child's hold and ended with it.
  FileHandle file = OpenFile(path, OpenMode::kReadExclusiveExisting);
  EXPECT_TRUE(file.valid());
  EXPECT_TRUE(CloseFile(file));
}

// `mine` stays open while both children try. A second shared writer may join it. A mode that
// shares only reading is refused, because the file is already open for writing in this process.
TEST(CrossProcessShareTest, SharedWritersJoinAcrossProcesses) {
  ScratchFolder scratch;
  const std::string path = scratch / "shared.txt";
  FileHandle mine = OpenFile(path, OpenMode::kWriteSharedCreateAlways);
  ASSERT_TRUE(mine.valid());
  {
    ChildHoldingFile joining(path, OpenMode::kWriteSharedCreateAlways);
    EXPECT_TRUE(joining.holding());
  }
  {
    ChildHoldingFile refused(path, OpenMode::kReadWriteShareReadExisting);
    EXPECT_FALSE(refused.holding());
  }
  EXPECT_TRUE(CloseFile(mine));
}

}  // namespace
}  // namespace qz::platform
