// Opening, reading, writing, seeking and sizing files; the codes of failed opens.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/files.h"
#include "scratch_folder.h"

namespace qz::platform {
namespace {

using test::Bytes;
using test::ReadText;
using test::ScratchFolder;
using test::WriteText;

std::string ReadAt(FileHandle file, std::uint32_t count) {
  std::string text(count, '\0');
  const std::optional<std::uint32_t> read = ReadFile(file, text.data(), count);
  if (!read) return "<failed>";
  text.resize(*read);
  return text;
}

TEST(OpenFileTest, MissingFileOrFolderGivesItsCode) {
  ScratchFolder scratch;
  WriteText(scratch / "plain.txt", "x");
  struct Case {
    const char* name;
    OpenMode mode;
    std::uint32_t error;
  };
  const Case cases[] = {
      {"absent.txt", OpenMode::kReadExclusiveExisting, kErrorFileNotFound},
      {"absent.txt", OpenMode::kReadWriteShareReadExisting, kErrorFileNotFound},
      {"no folder\\absent.txt", OpenMode::kReadExclusiveExisting, kErrorPathNotFound},
      {"no folder\\new.txt", OpenMode::kWriteExclusiveCreateAlways, kErrorPathNotFound},
      {"plain.txt\\below.txt", OpenMode::kWriteExclusiveOpenAlways, kErrorPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileHandle file = OpenFile(scratch / c.name, c.mode);
    EXPECT_FALSE(file.valid());
    EXPECT_EQ(LastError(), c.error);
  }
}

TEST(OpenFileTest, FolderCannotBeOpenedAsFile) {
  ScratchFolder scratch;
  ASSERT_EQ(CreateFolder(scratch / "sub"), 0u);
  for (OpenMode mode : {OpenMode::kReadExclusiveExisting, OpenMode::kWriteExclusiveCreateAlways}) {
    EXPECT_FALSE(OpenFile(scratch / "sub", mode).valid());
    EXPECT_EQ(LastError(), kErrorAccessDenied);
  }
}

// A file that must be new is created only where nothing is; what is at the name already
// fails the open and stays as it was.
TEST(OpenFileTest, NewOnlyCreatesWhereNothingIs) {
  ScratchFolder scratch;
  WriteText(scratch / "there.txt", "kept");
  ASSERT_EQ(CreateFolder(scratch / "folder"), 0u);

  FileHandle created = OpenFile(scratch / "new.txt", OpenMode::kWriteExclusiveNewOnly);
  ASSERT_TRUE(created.valid());
  ASSERT_TRUE(WriteFile(created, "made", 4));
  ASSERT_TRUE(CloseFile(created));
  EXPECT_EQ(ReadText(scratch / "new.txt"), "made");

  EXPECT_FALSE(OpenFile(scratch / "there.txt", OpenMode::kWriteExclusiveNewOnly).valid());
  EXPECT_EQ(LastError(), kErrorFileExists);
  EXPECT_EQ(ReadText(scratch / "there.txt"), "kept");
  EXPECT_FALSE(OpenFile(scratch / "folder", OpenMode::kWriteExclusiveNewOnly).valid());
  EXPECT_TRUE(IsFolder(scratch / "folder"));
}

// A length set cuts the file short or extends it with zeros, and leaves the position.
TEST(OpenFileTest, SetFileLengthCutsOrExtendsWithZeros) {
  ScratchFolder scratch;
  const std::string path = scratch / "file.txt";
  FileHandle file = OpenFile(path, OpenMode::kWriteExclusiveCreateAlways);
  ASSERT_TRUE(file.valid());
  ASSERT_TRUE(WriteFile(file, "hello world", 11));
  ASSERT_TRUE(SetFileLength(file, 5));
  EXPECT_EQ(FileSize(file), 5u);
  ASSERT_TRUE(SetFileLength(file, 8));
  ASSERT_TRUE(WriteFile(file, "!", 1));  // still at 11, where the write ended
  ASSERT_TRUE(CloseFile(file));
  EXPECT_EQ(ReadText(path), std::string("hello\0\0\0\0\0\0!", 12));
}

TEST(OpenFileTest, CreateAlwaysTruncatesAndOpenAlwaysKeeps) {
  ScratchFolder scratch;
  const std::string path = scratch / "file.txt";
  WriteText(path, "old content");

  FileHandle kept = OpenFile(path, OpenMode::kWriteExclusiveOpenAlways);
  ASSERT_TRUE(kept.valid());
  EXPECT_EQ(LastError(), kErrorAlreadyExists);  // Windows says it found the file
  ASSERT_TRUE(WriteFile(kept, "NEW", 3));
  ASSERT_TRUE(CloseFile(kept));
  EXPECT_EQ(ReadText(path), "NEW content");

  FileHandle truncated = OpenFile(path, OpenMode::kWriteSharedCreateAlways);
  ASSERT_TRUE(truncated.valid());
  EXPECT_EQ(LastError(), kErrorAlreadyExists);
  EXPECT_EQ(FileSize(truncated), 0u);
  ASSERT_TRUE(CloseFile(truncated));

  FileHandle created = OpenFile(scratch / "fresh.txt", OpenMode::kWriteExclusiveOpenAlways);
  ASSERT_TRUE(created.valid());
  EXPECT_EQ(LastError(), 0u);
  ASSERT_TRUE(CloseFile(created));
}

TEST(OpenFileTest, HandleRefusesWhatItsAccessDoesNotAllow) {
  ScratchFolder scratch;
  const std::string path = scratch / "file.txt";
  WriteText(path, "abc");

  FileHandle writer = OpenFile(path, OpenMode::kWriteExclusiveOpenAlways);
  ASSERT_TRUE(writer.valid());
  char byte = 0;
  EXPECT_FALSE(ReadFile(writer, &byte, 1));
  EXPECT_EQ(LastError(), kErrorAccessDenied);
  ASSERT_TRUE(CloseFile(writer));

  FileHandle reader = OpenFile(path, OpenMode::kReadExclusiveExisting);
  ASSERT_TRUE(reader.valid());
  EXPECT_FALSE(WriteFile(reader, "z", 1));
  EXPECT_EQ(LastError(), kErrorAccessDenied);
  ASSERT_TRUE(CloseFile(reader));
  EXPECT_EQ(ReadText(path), "abc");
}

TEST(OpenFileTest, SeeksMoveThePositionAndStopAtTheStart) {
  ScratchFolder scratch;
  const std::string path = scratch / "digits.txt";
  WriteText(path, "0123456789");
  FileHandle file = OpenFile(path, OpenMode::kReadWriteExclusiveExisting);
  ASSERT_TRUE(file.valid());
  EXPECT_EQ(FileSize(file), 10u);

  ASSERT_TRUE(SeekFromStart(file, 4));
  EXPECT_EQ(ReadAt(file, 2), "45");
  ASSERT_TRUE(SeekFromCurrent(file, -3));
  EXPECT_EQ(ReadAt(file, 1), "3");
  // A position before the start is refused and the position stays.
  EXPECT_FALSE(SeekFromCurrent(file, -5));
  EXPECT_FALSE(SeekFromEnd(file, -11));
  EXPECT_EQ(ReadAt(file, 1), "4");
  ASSERT_TRUE(SeekFromEnd(file, -1));
  EXPECT_EQ(ReadAt(file, 5), "9");
  EXPECT_EQ(ReadAt(file, 5), "");  // at the end a read gives nothing and succeeds

  // Writing past the end grows the file; the gap reads as zero bytes.
  ASSERT_TRUE(SeekFromEnd(file, 2));
  ASSERT_TRUE(WriteFile(file, "E", 1));
  EXPECT_EQ(FileSize(file), 13u);
  ASSERT_TRUE(FlushFile(file));
  ASSERT_TRUE(CloseFile(file));
  EXPECT_EQ(ReadText(path), std::string("0123456789\0\0E", 13));
}

TEST(OpenFileTest, LastErrorBelongsToTheCallingThread) {
  ScratchFolder scratch;
  // Both threads fail before either reads its error, so a shared error would show one
  // thread the other's code.
  std::atomic<int> failed{0};
  auto fail_then_read = [&](const std::string& path, std::uint32_t& seen) {
    // only the open's effect on the file is checked
    static_cast<void>(OpenFile(path, OpenMode::kReadExclusiveExisting));
    failed.fetch_add(1);
    while (failed.load() < 2) std::this_thread::yield();
    seen = LastError();
  };
  std::uint32_t missing_file_error = 0;
  std::uint32_t missing_folder_error = 0;
  std::thread first(fail_then_read, scratch / "absent.txt", std::ref(missing_file_error));
  std::thread second(fail_then_read, scratch / "no folder\\absent.txt",
                     std::ref(missing_folder_error));
  first.join();
  second.join();
  EXPECT_EQ(missing_file_error, kErrorFileNotFound);
  EXPECT_EQ(missing_folder_error, kErrorPathNotFound);
}

TEST(OpenFileTest, PathsAreNormalisedBeforeTheDiskIsAsked) {
  ScratchFolder scratch;
  ASSERT_EQ(CreateFolder(scratch / "sub"), 0u);
  WriteText(scratch / "sub\\\\doubled.txt", "d");
  // Spellings of sub\doubled.txt.
  const char* const spellings[] = {
      "sub/doubled.txt",
      "sub\\..\\sub\\.\\doubled.txt",
      "SUB\\DOUBLED.TXT",
      "sub\\doubled.txt. .",  // the last name loses trailing dots and blanks
      "sub.\\doubled.txt",    // every name loses trailing dots
  };
  for (const char* spelling : spellings) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(ReadText(scratch / spelling), "d");
  }
  WriteText(scratch / "sub\\new.. ", "n");
  EXPECT_EQ(ReadText(scratch / "sub\\new"), "n");
}

TEST(TempFolderTest, EndsWithBackslashAndExists) {
  const std::string folder = TempFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  EXPECT_TRUE(PathExists(folder));
  EXPECT_EQ(CreateFolder(folder), kErrorAlreadyExists);
}

}  // namespace
}  // namespace qz::platform
