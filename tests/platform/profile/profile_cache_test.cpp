// The posix backend's kept copies of profile files, on files stamped long before they are
// read: the copy is then trusted on its stamp alone, and every change must still show in
// the stamp the next call compares (identity, size, modification time).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/posix/host/host_paths.h"
#include "platform/profile.h"
#include "scratch_folder.h"

namespace qz::platform {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;
using test::WriteText;

// Writes the file and stamps it an hour ago, as a file written before the run began.
void WriteOldFile(const std::string& path, std::string_view text) {
  WriteText(path, text);
  const fs::path host = posix::HostPath(path);
  fs::last_write_time(host, fs::last_write_time(host) - std::chrono::hours(1));
}

// An old file holding k=1, read twice: the second read comes from the kept copy.
void WriteOldFileAndKeepItsCopy(const std::string& path) {
  WriteOldFile(path, "[s]\r\nk=1\r\n");
  ASSERT_EQ(ReadProfileString("s", "k", "none", 10, path), "1");
  ASSERT_EQ(ReadProfileString("s", "k", "none", 10, path), "1") << "the kept copy";
}

TEST(KeptProfileTest, ChangeOfAFileStampedLongAgoIsSeen) {
  struct Case {
    const char* name;
    std::string_view changed_text;
    bool stamped_in_the_past;  // the change sets the file's time back, as a copy keeping times does
    const char* expected;
  };
  const Case cases[] = {
      {"same size, written now", "[s]\r\nk=2\r\n", false, "2"},
      {"same size, stamped in the past again", "[s]\r\nk=3\r\n", true, "3"},
      {"longer", "[s]\r\nk=44\r\n", false, "44"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string path = folder / "manifest.ini";
    ASSERT_NO_FATAL_FAILURE(WriteOldFileAndKeepItsCopy(path));
    WriteText(path, c.changed_text);
    if (c.stamped_in_the_past) {
      const fs::path host = posix::HostPath(path);
      fs::last_write_time(host, fs::last_write_time(host) - std::chrono::minutes(30));
    }
    EXPECT_EQ(ReadProfileString("s", "k", "none", 10, path), c.expected);
  }
}

// A read of a trusted copy does not open the file, yet a handle that denies reading keeps
// it out as it keeps out an open; the copy's own descriptor keeps nobody out.
TEST(KeptProfileTest, TrustedCopyKeepsTheShareModes) {
  struct Case {
    const char* name;
    OpenMode held;
    bool reads;
  };
  const Case cases[] = {
      {"held without sharing", OpenMode::kReadExclusiveExisting, false},
      {"held for writing, sharing reading", OpenMode::kReadWriteShareReadExisting, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string path = folder / "manifest.ini";
    ASSERT_NO_FATAL_FAILURE(WriteOldFileAndKeepItsCopy(path));

    FileHandle held = OpenFile(path, c.held);
    ASSERT_TRUE(held.valid()) << "the kept copy holds no share mode of its own";
    EXPECT_EQ(ReadProfileString("s", "k", "none", 10, path), c.reads ? "1" : "none");
    EXPECT_EQ(LastError(), c.reads ? 0u : kErrorSharingViolation);
    EXPECT_EQ(ReadProfileInt("s", "k", 7, path), c.reads ? 1 : 7);
    EXPECT_TRUE(CloseFile(held));
    EXPECT_EQ(ReadProfileString("s", "k", "none", 10, path), "1");
    // Nor does the copy keep the file from being deleted, as no open handle would.
    EXPECT_TRUE(DeleteFile(path));
    EXPECT_EQ(ReadProfileString("s", "k", "none", 10, path), "none");
  }
}

}  // namespace
}  // namespace qz::platform
