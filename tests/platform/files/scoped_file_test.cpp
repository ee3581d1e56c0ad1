// ScopedFile: who closes an open file, and when. Whether a file is still open is seen from
// outside: it is opened sharing nothing, so another open of it fails with a sharing
// violation exactly while the handle lives.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/scoped_file.h"
#include "scratch_folder.h"

namespace qz::platform {
namespace {

using test::ScratchFolder;
using test::WriteText;

ScopedFile OpenHeld(const std::string& path) {
  return ScopedFile(OpenFile(path, OpenMode::kReadExclusiveExisting));
}

// Whether a handle of this process still holds the file.
bool IsHeld(const std::string& path) {
  const ScopedFile probe = OpenHeld(path);
  if (probe.valid()) return false;
  EXPECT_EQ(LastError(), kErrorSharingViolation) << path;
  return true;
}

TEST(ScopedFileTest, ClosesWhatItOwnsOnceAndOnlyThat) {
  ScratchFolder scratch;
  const std::string path = scratch / "held.txt";
  const std::string other = scratch / "other.txt";
  WriteText(path, "held");
  WriteText(other, "other");

  struct Case {
    const char* shows;
    // Works on the ScopedFile that holds `path`; gives back what is to outlive its scope.
    std::function<ScopedFile(ScopedFile& file)> act;
    bool held_after_act;    // while `file` is still in scope
    bool held_after_scope;  // once `file` is gone, while what `act` gave back lives
  };
  const Case cases[] = {
      {"left to its scope: closed when the scope ends",
       [](ScopedFile&) { return ScopedFile(); }, true, false},
      {"released: open past its scope, the handle the caller's to close",
       [](ScopedFile& file) {
         const FileHandle released = file.Release();
         EXPECT_FALSE(file.valid());
         EXPECT_TRUE(released.valid());
         return ScopedFile(released);
       },
       true, true},
      {"moved: the new owner holds it past the first owner's scope",
       [](ScopedFile& file) {
         ScopedFile owner(std::move(file));
         EXPECT_FALSE(file.valid());
         return owner;
       },
       true, true},
      {"moved over an open one: the one that was held there is closed",
       [&other](ScopedFile& file) {
         ScopedFile owner = OpenHeld(other);
         EXPECT_TRUE(IsHeld(other));
         owner = std::move(file);
         EXPECT_FALSE(IsHeld(other));
         return owner;
       },
       true, true},
      {"closed: reported, owns nothing, and a second close has nothing to do",
       [](ScopedFile& file) {
         EXPECT_TRUE(file.Close());
         EXPECT_FALSE(file.valid());
         EXPECT_TRUE(file.Close());
         return ScopedFile();
       },
       false, false},
      {"a close that fails: reported, the handle gone all the same",
       [](ScopedFile& file) {
         ArmFault({.operation = FaultOperation::kClose, .nth = 1, .mode = FaultMode::kOnce, .error = kErrorDiskFull});
         EXPECT_FALSE(file.Close());
         EXPECT_EQ(LastError(), kErrorDiskFull);
         DisarmFaults();
         EXPECT_FALSE(file.valid());
         return ScopedFile();
       },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    {
      ScopedFile outlives;
      {
        ScopedFile file = OpenHeld(path);
        ASSERT_TRUE(file.valid());
        outlives = c.act(file);
        EXPECT_EQ(IsHeld(path), c.held_after_act);
      }
      EXPECT_EQ(IsHeld(path), c.held_after_scope);
      // What outlived the scope is closed exactly once: its own close succeeds.
      if (outlives.valid()) {
        EXPECT_TRUE(outlives.Close());
      }
    }
    EXPECT_FALSE(IsHeld(path));
    EXPECT_FALSE(IsHeld(other));
  }
}

TEST(ScopedFileTest, AFailedOpenOwnsNothing) {
  ScratchFolder scratch;
  ScopedFile file(OpenFile(scratch / "absent.txt", OpenMode::kReadExclusiveExisting));
  EXPECT_FALSE(file.valid());
  EXPECT_FALSE(file.get().valid());
  EXPECT_TRUE(file.Close()) << "nothing was held, so nothing failed to close";
}

}  // namespace
}  // namespace qz::platform
