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
    WriteOldFile(path, "[s]\r\nk=1\r\n");
    ASSERT_EQ(ReadProfileString("s", "k", "none", 10, path), "1");
    ASSERT_EQ(ReadProfileString("s", "k", "none", 10, path), "1") << "the kept copy";
    WriteText(path, c.changed_text);
    if (c.stamped_in_the_past) {
      const fs::path host = posix::HostPath(path);
      fs::last_write_time(host, fs::last_write_time(host) - std::chrono::minutes(30));
    }
    EXPECT_EQ(ReadProfileString("s", "k", "none", 10, path), c.expected);
  }
}

}  // namespace
}  // namespace qz::platform
