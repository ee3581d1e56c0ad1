// Share modes between two opens of one file, and the operations an open file refuses.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "scratch_folder.h"

namespace qz::platform {
namespace {

using test::ReadText;
using test::ScratchFolder;
using test::WriteText;

constexpr OpenMode kAllModes[] = {
    OpenMode::kReadExclusiveExisting,      OpenMode::kReadWriteExclusiveExisting,
    OpenMode::kReadWriteShareReadExisting, OpenMode::kWriteExclusiveCreateAlways,
    OpenMode::kWriteExclusiveOpenAlways,   OpenMode::kWriteSharedCreateAlways,
    OpenMode::kReadShareReadExisting,      OpenMode::kWriteExclusiveCreateNew,
    OpenMode::kWriteSharedCreateNew,
};
constexpr int kModeCount = 9;

const char* NameOf(OpenMode mode) {
  switch (mode) {
    case OpenMode::kReadExclusiveExisting: return "ReadExclusiveExisting";
    case OpenMode::kReadWriteExclusiveExisting: return "ReadWriteExclusiveExisting";
    case OpenMode::kReadWriteShareReadExisting: return "ReadWriteShareReadExisting";
    case OpenMode::kWriteExclusiveCreateAlways: return "WriteExclusiveCreateAlways";
    case OpenMode::kWriteExclusiveOpenAlways: return "WriteExclusiveOpenAlways";
    case OpenMode::kWriteSharedCreateAlways: return "WriteSharedCreateAlways";
    case OpenMode::kReadShareReadExisting: return "ReadShareReadExisting";
    // Shares as ReadExclusiveExisting does; what it refuses is in the open-mode tests.
    case OpenMode::kReadExclusiveOwnExisting: return "ReadExclusiveOwnExisting";
    case OpenMode::kWriteExclusiveCreateNew: return "WriteExclusiveCreateNew";
    case OpenMode::kWriteSharedCreateNew: return "WriteSharedCreateNew";
    // Never a second open of an existing file: it fails whatever is open (NewOnlyCreatesWhereNothingIs).
    case OpenMode::kWriteExclusiveNewOnly: return "WriteExclusiveNewOnly";
  }
  return "?";
}

bool Creates(OpenMode mode) {
  return mode == OpenMode::kWriteSharedCreateAlways || mode == OpenMode::kWriteExclusiveCreateAlways ||
         mode == OpenMode::kWriteExclusiveCreateNew || mode == OpenMode::kWriteSharedCreateNew;
}

// Whether a second open may join a first one. A second open is allowed only when each
// open shares every access the other asks for: "share read" alone never admits a writer,
// so the shared-write mode joins only itself, and the holding read joins only itself. A
// file made new removes what is at its name, which no open shares.
constexpr bool kSecondOpenAllowed[kModeCount][kModeCount] = {
    // second: RX   RWX    RWSR   WXC    WXO    WSC    RSR    WXN    WSN       first:
    {false, false, false, false, false, false, false, false, false},  // ReadExclusiveExisting
    {false, false, false, false, false, false, false, false, false},  // ReadWriteExclusiveExisting
    {false, false, false, false, false, false, false, false, false},  // ReadWriteShareReadExisting
    {false, false, false, false, false, false, false, false, false},  // WriteExclusiveCreateAlways
    {false, false, false, false, false, false, false, false, false},  // WriteExclusiveOpenAlways
    {false, false, false, false, false, true,  false, false, false},  // WriteSharedCreateAlways
    {false, false, false, false, false, false, true,  false, false},  // ReadShareReadExisting
    {false, false, false, false, false, false, false, false, false},  // WriteExclusiveCreateNew
    {false, false, false, false, false, true,  false, false, false},  // WriteSharedCreateNew
};

TEST(ShareModeTest, SecondOpenFollowsTheMatrix) {
  ScratchFolder scratch;
  const std::string path = scratch / "shared.bin";
  for (int first = 0; first < kModeCount; ++first) {
    for (int second = 0; second < kModeCount; ++second) {
      SCOPED_TRACE(std::string(NameOf(kAllModes[first])) + " then " + NameOf(kAllModes[second]));
      WriteText(path, "content");
      FileHandle held = OpenFile(path, kAllModes[first]);
      ASSERT_TRUE(held.valid()) << LastError();
      if (Creates(kAllModes[first])) {
        ASSERT_TRUE(WriteFile(held, "content", 7));
      }

      FileHandle joining = OpenFile(path, kAllModes[second]);
      EXPECT_EQ(joining.valid(), kSecondOpenAllowed[first][second]);
      if (joining.valid()) {
        EXPECT_TRUE(CloseFile(joining));
      } else {
        EXPECT_EQ(LastError(), kErrorSharingViolation);
      }
      ASSERT_TRUE(CloseFile(held));
      // A refused create-always open must not have truncated the file.
      if (!kSecondOpenAllowed[first][second]) {
        EXPECT_EQ(ReadText(path), "content");
      }

      // Once the first handle is closed nothing stands in the way.
      FileHandle after = OpenFile(path, kAllModes[second]);
      EXPECT_TRUE(after.valid()) << LastError();
      if (after.valid()) {
        EXPECT_TRUE(CloseFile(after));
      }
    }
  }
}

TEST(ShareModeTest, SharedWritersEachKeepTheirPosition) {
  ScratchFolder scratch;
  const std::string path = scratch / "log.txt";
  FileHandle first = OpenFile(path, OpenMode::kWriteSharedCreateAlways);
  FileHandle second = OpenFile(path, OpenMode::kWriteSharedCreateAlways);
  ASSERT_TRUE(first.valid());
  ASSERT_TRUE(second.valid());
  ASSERT_TRUE(WriteFile(first, "aaaa", 4));
  ASSERT_TRUE(WriteFile(second, "bb", 2));
  ASSERT_TRUE(CloseFile(first));
  ASSERT_TRUE(CloseFile(second));
  EXPECT_EQ(ReadText(path), "bbaa");
}

TEST(ShareModeTest, OpenFileCannotBeDeletedOrMoved) {
  ScratchFolder scratch;
  const std::string path = scratch / "busy.txt";
  for (OpenMode mode : kAllModes) {
    SCOPED_TRACE(NameOf(mode));
    WriteText(path, "busy");
    FileHandle held = OpenFile(path, mode);
    ASSERT_TRUE(held.valid());
    EXPECT_FALSE(DeleteFile(path));
    EXPECT_EQ(LastError(), kErrorSharingViolation);
    EXPECT_FALSE(MoveFile(path, scratch / "moved.txt"));
    EXPECT_EQ(LastError(), kErrorSharingViolation);
    EXPECT_TRUE(PathExists(path));
    EXPECT_FALSE(PathExists(scratch / "moved.txt"));
    ASSERT_TRUE(CloseFile(held));

    ASSERT_TRUE(MoveFile(path, scratch / "moved.txt"));
    ASSERT_TRUE(DeleteFile(scratch / "moved.txt"));
  }
}

TEST(ShareModeTest, CopyReadsOnlyWhatOpenHandlesShare) {
  ScratchFolder scratch;
  const std::string source = scratch / "source.txt";
  const std::string target = scratch / "target.txt";
  struct Case {
    OpenMode held;
    bool copy_allowed;
  };
  // The copy reads its source sharing reading and writing, so an open that shares
  // reading lets it through even while it writes.
  const Case cases[] = {
      {OpenMode::kReadExclusiveExisting, false},
      {OpenMode::kReadWriteExclusiveExisting, false},
      {OpenMode::kReadWriteShareReadExisting, true},
      {OpenMode::kWriteSharedCreateAlways, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NameOf(c.held));
    WriteText(source, "data");
    FileHandle held = OpenFile(source, c.held);
    ASSERT_TRUE(held.valid());
    EXPECT_EQ(CopyFile(source, target, true), c.copy_allowed);
    if (!c.copy_allowed) {
      EXPECT_EQ(LastError(), kErrorSharingViolation);
    }
    ASSERT_TRUE(CloseFile(held));
  }

  // A target that is open is not overwritten either.
  WriteText(source, "data");
  FileHandle held_target = OpenFile(target, OpenMode::kReadExclusiveExisting);
  ASSERT_TRUE(held_target.valid());
  EXPECT_FALSE(CopyFile(source, target, true));
  EXPECT_EQ(LastError(), kErrorSharingViolation);
  ASSERT_TRUE(CloseFile(held_target));
}

}  // namespace
}  // namespace qz::platform
