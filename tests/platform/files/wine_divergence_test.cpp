// A Windows rule that Wine does not keep, checked on the posix backend only: Wine takes a
// rename that only changes letter case as done already, where Windows gives the file its
// new spelling.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "scratch_folder.h"

namespace qz::platform {
namespace {

using test::ScratchFolder;
using test::WriteText;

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
