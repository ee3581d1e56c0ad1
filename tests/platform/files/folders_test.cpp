// Creating, removing and listing folders.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/files.h"
#include "scratch_folder.h"

namespace qz::platform {
namespace {

using test::ScratchFolder;
using test::WriteText;

// CreateFolder returns its error code, 0 on success, and also sets LastError. A folder of the same
// name in other letter case, or a file of that name, both give already exists. A trailing
// backslash is accepted.
TEST(CreateFolderTest, ReportsExistingAndMissingParent) {
  ScratchFolder scratch;
  WriteText(scratch / "file", "f");
  EXPECT_EQ(CreateFolder(scratch / "new"), 0u);
  EXPECT_TRUE(PathExists(scratch / "new"));
  EXPECT_EQ(CreateFolder(scratch / "new"), kErrorAlreadyExists);
  EXPECT_EQ(CreateFolder(scratch / "NEW"), kErrorAlreadyExists);
  EXPECT_EQ(CreateFolder(scratch / "file"), kErrorAlreadyExists);
  EXPECT_EQ(CreateFolder(scratch / "missing\\child"), kErrorPathNotFound);
  EXPECT_EQ(LastError(), kErrorPathNotFound);
  EXPECT_EQ(CreateFolder(scratch / "with slash\\"), 0u);
}

// Lookups ignore letter case, so FOLDER finds folder. A missing parent folder gives kNothing
// rather than a separate result.
TEST(KindOfNameTest, TellsPlainFilesAndFoldersFromNothing) {
  test::ScratchFolder scratch;
  WriteText(scratch / "file.txt", "x");
  ASSERT_EQ(CreateFolder(scratch / "folder"), 0u);
  EXPECT_EQ(KindOfName(scratch / "file.txt"), NameKind::kPlainFile);
  EXPECT_EQ(KindOfName(scratch / "FOLDER"), NameKind::kPlainFolder);
  EXPECT_EQ(KindOfName(scratch / "missing.txt"), NameKind::kNothing);
  EXPECT_EQ(KindOfName(scratch / "missing\\file.txt"), NameKind::kNothing);
}

// A held folder stays the folder that was checked: nobody may rename it (and so put a
// link in its place), while what is in it may still be made and deleted. A file is not
// held as a folder.
TEST(HoldFolderTest, AHeldFolderCannotBeMovedAway) {
  test::ScratchFolder scratch;
  ASSERT_EQ(CreateFolder(scratch / "work"), 0u);
  WriteText(scratch / "file.txt", "x");
  // HoldFolder returns an invalid handle both for a plain file and for a missing name.
  EXPECT_FALSE(HoldFolder(scratch / "file.txt").valid());
  EXPECT_FALSE(HoldFolder(scratch / "missing").valid());
  const FileHandle held = HoldFolder(scratch / "work");
  ASSERT_TRUE(held.valid()) << LastError();
  WriteText(scratch / "work\\staged.txt", "staged");
  EXPECT_TRUE(DeleteFile(scratch / "work\\staged.txt"));
#ifdef _WIN32
  EXPECT_FALSE(MoveFile(scratch / "work", scratch / "moved"));
  EXPECT_EQ(LastError(), kErrorSharingViolation);
#endif
  EXPECT_TRUE(CloseFile(held));
  EXPECT_TRUE(MoveFile(scratch / "work", scratch / "moved"));
}

TEST(RemoveFolderTest, RemovesOnlyAnEmptyFolder) {
  ScratchFolder scratch;
  ASSERT_EQ(CreateFolder(scratch / "full"), 0u);
  WriteText(scratch / "full\\x.txt", "x");
  EXPECT_FALSE(RemoveFolder(scratch / "full"));
  EXPECT_TRUE(PathExists(scratch / "full\\x.txt"));
  ASSERT_TRUE(DeleteFile(scratch / "full\\x.txt"));
  EXPECT_TRUE(RemoveFolder(scratch / "full"));
  EXPECT_FALSE(PathExists(scratch / "full"));
  EXPECT_FALSE(RemoveFolder(scratch / "full"));
  EXPECT_EQ(LastError(), kErrorFileNotFound);
}

// The names are sorted by byte, so comparisons do not depend on listing order. Uppercase names
// come before lowercase ones, and "." and ".." come first.
std::vector<std::string> Names(const std::vector<FolderEntry>& entries) {
  std::vector<std::string> names;
  for (const FolderEntry& entry : entries) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets a fresh scratch folder. It holds five files with mixed letter case and zero to
// two dots, plus the folder Sub.
class ListFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"alpha.txt", "Beta.TXT", "gamma", "delta.ini", "a.b.c"}) {
      WriteText(scratch_ / name, "x");
    }
    ASSERT_EQ(CreateFolder(scratch_ / "Sub"), 0u);
  }
  ScratchFolder scratch_;
};

TEST_F(ListFolderTest, PatternsMatchWithoutRegardToCase) {
  using Names_ = std::vector<std::string>;
  struct Case {
    const char* pattern;
    Names_ expected;
  };
  // Every listing of the folder includes the "." and ".." entries, which is why they appear here.
  const Names_ everything = {".",     "..",        "Beta.TXT",  "Sub",
                             "a.b.c", "alpha.txt", "delta.ini", "gamma"};
  // "?" matches only "." because it stands for exactly one character. ".." has two characters, and
  // every other name is longer.
  const Case cases[] = {
      {"*.*", everything},  // also the names without a dot
      {"*", everything},
      {"*.*.*", everything},
      {"*.", everything},  // a pattern loses its trailing dots, as any name does
      {"alpha.txt. ", {"alpha.txt"}},
      {"*.txt", {"Beta.TXT", "alpha.txt"}},
      {"?ETA.txt", {"Beta.TXT"}},
      {"ALPHA.*", {"alpha.txt"}},
      {"gamma.*", {"gamma"}},
      {"*.c", {"a.b.c"}},
      {"d*", {"delta.ini"}},
      {"sub", {"Sub"}},
      {"?", {"."}},
      {"*.none", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(Names(ListFolder(scratch_ / c.pattern)), c.expected);
  }
}

TEST_F(ListFolderTest, TellsFoldersFromFiles) {
  // Only ".", ".." and Sub may report is_directory; every file must report false.
  for (const FolderEntry& entry : ListFolder(scratch_ / "*.*")) {
    SCOPED_TRACE(entry.name);
    const bool folder = entry.name == "." || entry.name == ".." || entry.name == "Sub";
    EXPECT_EQ(entry.is_directory, folder);
  }
}

TEST(DriveRootListingTest, RootHasNoDotEntries) {
  // This runs against the real C: drive. A drive root's listing has entries but neither "." nor
  // "..", unlike the scratch folder's listing.
  static_cast<void>(TempFolder());  // C: holds at least the temporary folder
  const std::vector<std::string> names = Names(ListFolder("C:\\*.*"));
  EXPECT_FALSE(names.empty());
  EXPECT_EQ(std::count(names.begin(), names.end(), "."), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), ".."), 0);
}

TEST_F(ListFolderTest, MissingFolderListsNothing) {
  // Listing under a missing folder, or under the file gamma as if it were a folder, gives an empty
  // result rather than failing.
  EXPECT_TRUE(ListFolder(scratch_ / "absent\\*.*").empty());
  EXPECT_TRUE(ListFolder(scratch_ / "gamma\\*.*").empty());
}

}  // namespace
}  // namespace qz::platform
