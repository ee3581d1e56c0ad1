// Files made new or kept and added to never write through a link: another program of the
// user may plant one at the name of a file the updater writes (in the temporary folder,
// say) to aim its write somewhere else. Checked on the posix backend, whose host links
// these are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "platform/files.h"
#include "platform/posix/host/host_paths.h"
#include "scratch_folder.h"

namespace qz::platform {
namespace {

using test::ReadText;
using test::ScratchFolder;
using test::WriteText;

std::string HostContent(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool IsLink(const std::string& host_path) {
  char target[1];
  return ::readlink(host_path.c_str(), target, sizeof target) >= 0;
}

// Each way of making a file new writes "mine" at `path`.
struct Maker {
  const char* name;
  std::function<bool(const std::string& path, const ScratchFolder& scratch)> make;
};

bool WriteThrough(const std::string& path, OpenMode mode) {
  FileHandle file = OpenFile(path, mode);
  if (!file.valid()) return false;
  const bool written = WriteFile(file, "mine", 4).value_or(0) == 4;
  return CloseFile(file) && written;
}

const Maker kMakers[] = {
    {"exclusive open", [](const std::string& path, const ScratchFolder&) {
       return WriteThrough(path, OpenMode::kWriteExclusiveCreateNew);
     }},
    {"shared open", [](const std::string& path, const ScratchFolder&) {
       return WriteThrough(path, OpenMode::kWriteSharedCreateNew);
     }},
    {"copy", [](const std::string& path, const ScratchFolder& scratch) {
       WriteText(scratch / "source.txt", "mine");
       return CopyFileAsNew(scratch / "source.txt", path);
     }},
};

TEST(MadeNewTest, ALinkAtTheNameIsReplacedNeverWrittenThrough) {
  for (const Maker& maker : kMakers) {
    for (const bool dangling : {false, true}) {
      SCOPED_TRACE(std::string(maker.name) + (dangling ? ", dangling link" : ", link to a file"));
      ScratchFolder scratch;
      ScratchFolder elsewhere;
      const std::string target = posix::HostPath(elsewhere / "victim.txt");
      if (!dangling) WriteText(elsewhere / "victim.txt", "victim");
      const std::string name = scratch / "made.txt";
      ASSERT_EQ(::symlink(target.c_str(), posix::HostPath(name).c_str()), 0);

      ASSERT_TRUE(maker.make(name, scratch)) << LastError();
      EXPECT_FALSE(IsLink(posix::HostPath(name)));
      EXPECT_EQ(ReadText(name), "mine");
      EXPECT_EQ(HostContent(target), dangling ? "<missing>" : "victim");
    }
  }
}

TEST(MadeNewTest, AnExistingFileIsReplacedAndAHeldOrReadOnlyOneStays) {
  ScratchFolder scratch;
  const std::string path = scratch / "made.txt";
  WriteText(path, "old content, longer than the new");
  ASSERT_TRUE(WriteThrough(path, OpenMode::kWriteExclusiveCreateNew));
  EXPECT_EQ(ReadText(path), "mine");

  FileHandle held = OpenFile(path, OpenMode::kReadShareReadExisting);
  ASSERT_TRUE(held.valid());
  EXPECT_FALSE(WriteThrough(path, OpenMode::kWriteSharedCreateNew));
  EXPECT_EQ(LastError(), kErrorSharingViolation);
  ASSERT_TRUE(CloseFile(held));

  ASSERT_TRUE(SetAttributesReadOnly(path));
  EXPECT_FALSE(WriteThrough(path, OpenMode::kWriteExclusiveCreateNew));
  EXPECT_EQ(LastError(), kErrorAccessDenied);
  EXPECT_EQ(ReadText(path), "mine");
}

// The files the updater keeps adding to (its logs, its journal) are opened where they are,
// never through a link planted at their name: the open is refused and the link and what it
// names stay as they were.
TEST(KeptFileTest, ALinkAtTheNameIsRefusedNeverWrittenThrough) {
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
    ScratchFolder scratch;
    ScratchFolder elsewhere;
    const std::string target = posix::HostPath(elsewhere / "victim.txt");
    if (!dangling) WriteText(elsewhere / "victim.txt", "victim");
    const std::string name = scratch / "RegLog.txt";
    ASSERT_EQ(::symlink(target.c_str(), posix::HostPath(name).c_str()), 0);

    EXPECT_FALSE(WriteThrough(name, OpenMode::kWriteExclusiveOpenAlways));
    EXPECT_EQ(LastError(), kErrorAccessDenied);
    EXPECT_TRUE(IsLink(posix::HostPath(name)));
    EXPECT_EQ(HostContent(target), dangling ? "<missing>" : "victim");
  }
}

}  // namespace
}  // namespace qz::platform
