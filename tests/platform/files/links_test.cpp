// Files made new or kept and added to never write through a link, and the updater's own
// names are never reached through one: another program of the user may plant one at the
// name of a file the updater writes (in the temporary folder, say) to aim its write
// somewhere else. Checked on the posix backend, whose host links
// these are.
#include <gtest/gtest.h>
#include <sys/stat.h>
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

// What stands at a name that is the updater's own (its logs, its journal, the folders it
// works in) but is not a plain file there: a link to a file elsewhere, a file with another
// name elsewhere, a pipe. The opens of the updater's own files refuse each at once, and
// every open refuses a pipe rather than wait for its other end; what the name leads to
// keeps its bytes.
TEST(OwnNamesTest, LinksOtherNamesAndPipesAreRefusedAtOnce) {
  enum class Planted { kLink, kOtherName, kPipe };
  const std::pair<Planted, const char*> planted[] = {
      {Planted::kLink, "a link"}, {Planted::kOtherName, "a file with another name"}, {Planted::kPipe, "a pipe"}};
  const std::pair<OpenMode, const char*> own_modes[] = {
      {OpenMode::kWriteExclusiveOpenAlways, "kept and added to"}, {OpenMode::kReadExclusiveOwnExisting, "read as own"}};
  for (const auto& [kind, kind_name] : planted) {
    SCOPED_TRACE(kind_name);
    ScratchFolder scratch;
    ScratchFolder elsewhere;
    const std::string target = posix::HostPath(elsewhere / "victim.txt");
    const std::string name = scratch / "QZUpdate.journal";
    const std::string host_name = posix::HostPath(name);
    if (kind == Planted::kPipe) {
      ASSERT_EQ(::mkfifo(host_name.c_str(), 0600), 0);
    } else {
      WriteText(elsewhere / "victim.txt", "victim");
      ASSERT_EQ(kind == Planted::kLink ? ::symlink(target.c_str(), host_name.c_str())
                                       : ::link(target.c_str(), host_name.c_str()),
                0);
    }
    EXPECT_EQ(KindOfName(name), NameKind::kOther);
    for (const auto& [mode, mode_name] : own_modes) {
      SCOPED_TRACE(mode_name);
      FileHandle file = OpenFile(name, mode);
      EXPECT_FALSE(file.valid());
      EXPECT_EQ(LastError(), kErrorAccessDenied);
      if (file.valid()) static_cast<void>(CloseFile(file));
    }
    if (kind == Planted::kPipe) {
      for (const OpenMode mode : {OpenMode::kReadExclusiveExisting, OpenMode::kReadWriteExclusiveExisting,
                                  OpenMode::kReadShareReadExisting, OpenMode::kWriteExclusiveCreateAlways}) {
        FileHandle file = OpenFile(name, mode);
        EXPECT_FALSE(file.valid()) << static_cast<int>(mode);
        if (file.valid()) static_cast<void>(CloseFile(file));
      }
    } else {
      EXPECT_EQ(HostContent(target), "victim");
    }
  }
}

// A folder the updater works in is held only as what stands at its name: a link to a
// folder elsewhere is refused.
TEST(OwnNamesTest, AFolderLinkIsNeitherPlainNorHeld) {
  ScratchFolder scratch;
  ScratchFolder elsewhere;
  const std::string name = scratch / "QZUpdate";
  ASSERT_EQ(::symlink(posix::HostPath(elsewhere.path()).c_str(), posix::HostPath(name).c_str()), 0);
  EXPECT_EQ(KindOfName(name), NameKind::kOther);
  const FileHandle held = HoldFolder(name);
  EXPECT_FALSE(held.valid());
  EXPECT_EQ(LastError(), kErrorAccessDenied);
}

}  // namespace
}  // namespace qz::platform
