// WriteAll on a real write that the kernel cuts short: the file-size limit lets the first
// write put down the bytes below it, and fails the next. What the call reports as written is
// what the file holds.
#include <gtest/gtest.h>

#include "file_size_limit.h"
#include "platform/files.h"
#include "platform/scoped_file.h"
#include "scratch_folder.h"

namespace qz::platform {
namespace {

using test::FileSizeLimit;
using test::ReadText;
using test::ScratchFolder;

TEST(WriteAllTest, AWriteTheKernelCutsShortCountsWhatReachedTheFile) {
  ScratchFolder scratch;
  const std::string path = scratch / "file";
  WriteResult result;
  {
    ScopedFile file(OpenFile(path, OpenMode::kWriteExclusiveCreateAlways));
    ASSERT_TRUE(file.valid());
    {
      FileSizeLimit limit(6);
      result = WriteAll(file.get(), "abcdefghij", 10);
    }
    ASSERT_TRUE(file.Close());
  }
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.written, 6u);
  EXPECT_EQ(ReadText(path), "abcdef");
}

}  // namespace
}  // namespace qz::platform
