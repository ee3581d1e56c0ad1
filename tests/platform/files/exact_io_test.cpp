// ReadExact and WriteAll: a read of exactly N bytes, a write of all N, and what a write that
// failed put down before it failed.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/scoped_file.h"
#include "scratch_folder.h"

namespace qz::platform {
namespace {

using test::ReadText;
using test::ScratchFolder;
using test::WriteText;

TEST(ReadExactTest, AllTheBytesOrAFailureThatSaysWhy) {
  struct Case {
    const char* shows;
    std::string content;
    OpenMode mode;
    std::uint32_t count;
    bool read;
    std::uint32_t error;   // LastError() after a failure
    std::string arrived;   // what the buffer holds afterwards
  };
  const Case cases[] = {
      {"exactly the bytes asked for", "abcdef", OpenMode::kReadExclusiveExisting, 4, true, 0, "abcd"},
      {"the whole file", "abcdef", OpenMode::kReadExclusiveExisting, 6, true, 0, "abcdef"},
      {"nothing asked for", "abcdef", OpenMode::kReadExclusiveExisting, 0, true, 0, ""},
      {"a file shorter than asked: the end of the file, what there was arrived", "abc",
       OpenMode::kReadExclusiveExisting, 6, false, kErrorHandleEof, "abc"},
      {"an empty file", "", OpenMode::kReadExclusiveExisting, 1, false, kErrorHandleEof, ""},
      {"a handle that may not read: the read's own error", "abcdef", OpenMode::kWriteExclusiveOpenAlways, 4,
       false, kErrorAccessDenied, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    ScratchFolder scratch;
    WriteText(scratch / "file", c.content);
    const ScopedFile file(OpenFile(scratch / "file", c.mode));
    ASSERT_TRUE(file.valid());
    std::string buffer(8, '.');
    EXPECT_EQ(ReadExact(file.get(), buffer.data(), c.count), c.read);
    if (!c.read) {
      EXPECT_EQ(LastError(), c.error);
    }
    EXPECT_EQ(buffer, c.arrived + std::string(8 - c.arrived.size(), '.'));
  }
}

// A failed read is told apart from the end of the file by its error.
TEST(ReadExactTest, AFailedReadGivesItsError) {
  ScratchFolder scratch;
  WriteText(scratch / "file", "abcdef");
  const ScopedFile file(OpenFile(scratch / "file", OpenMode::kReadExclusiveExisting));
  ASSERT_TRUE(file.valid());
  ArmFault({.operation = FaultOperation::kRead, .nth = 1, .mode = FaultMode::kOnce, .error = 23});
  char buffer[4];
  EXPECT_FALSE(ReadExact(file.get(), buffer, 4));
  EXPECT_EQ(LastError(), 23u);
  DisarmFaults();
}

TEST(WriteAllTest, CountsWhatReachedTheFileWhetherOrNotItFailed) {
  struct Case {
    const char* shows;
    OpenMode mode;
    std::optional<Fault> fault;  // armed on the write
    WriteResult result;
    std::uint32_t error;  // LastError() after a failure
    std::string file;     // the file afterwards: what landed, then "+" where the next write went
  };
  const Case cases[] = {
      {"every byte", OpenMode::kWriteExclusiveCreateAlways, std::nullopt, {8, true}, 0, "abcdefgh+"},
      {"cut short part-way, as on a disk that fills up: the half that landed",
       OpenMode::kWriteExclusiveCreateAlways,
       Fault{.operation = FaultOperation::kWrite, .nth = 1, .mode = FaultMode::kPartial, .error = kErrorDiskFull},
       {4, false}, kErrorDiskFull, "abcd+"},
      {"failed before anything landed", OpenMode::kWriteExclusiveCreateAlways,
       Fault{.operation = FaultOperation::kWrite, .nth = 1, .mode = FaultMode::kOnce, .error = kErrorDiskFull},
       {0, false}, kErrorDiskFull, "+"},
      {"a handle that may not write", OpenMode::kReadExclusiveExisting, std::nullopt, {0, false},
       kErrorAccessDenied, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    ScratchFolder scratch;
    const std::string path = scratch / "file";
    WriteText(path, "");
    {
      ScopedFile file(OpenFile(path, c.mode));
      ASSERT_TRUE(file.valid());
      if (c.fault) ArmFault(*c.fault);
      const WriteResult result = WriteAll(file.get(), "abcdefgh", 8);
      const std::uint32_t error = LastError();
      DisarmFaults();
      EXPECT_EQ(result.written, c.result.written);
      EXPECT_EQ(result.ok, c.result.ok);
      if (!result.ok) {
        EXPECT_EQ(error, c.error);
      }
      // The position is past what landed: a second write follows it.
      EXPECT_EQ(WriteAll(file.get(), "+", 1).ok, c.mode != OpenMode::kReadExclusiveExisting);
      ASSERT_TRUE(file.Close());
    }
    EXPECT_EQ(ReadText(path), c.file);
  }
}

// WriteFile is WriteAll without the count of a failed write.
TEST(WriteAllTest, WriteFileGivesTheCountOrNothing) {
  ScratchFolder scratch;
  const ScopedFile file(OpenFile(scratch / "file", OpenMode::kWriteExclusiveCreateAlways));
  ASSERT_TRUE(file.valid());
  EXPECT_EQ(WriteFile(file.get(), "abc", 3), 3u);
  ArmFault({.operation = FaultOperation::kWrite, .nth = 1, .mode = FaultMode::kPartial, .error = kErrorDiskFull});
  EXPECT_EQ(WriteFile(file.get(), "defg", 4), std::nullopt);
  DisarmFaults();
  EXPECT_EQ(FileSize(file.get()), 5u) << "the half of the failed write that landed";
}

}  // namespace
}  // namespace qz::platform
