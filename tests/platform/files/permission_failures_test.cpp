// What the kernel refuses an ordinary user in a folder without write permission comes back
// as the Windows error the logic tests: access denied (5), as Windows gives it where the
// user's rights fall short. Root is refused none of it, so these cases skip as root. Posix
// only: a Windows program cannot take a folder's write permission away (Wine ignores the
// read-only attribute of a folder); the whole runs hold both builds to the same failure
// (Scenario.ASectionFolderWithoutWritePermissionFailsTheUpdateWhichIsUndone).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/files.h"
#include "read_only_mount.h"
#include "scratch_folder.h"
#include "test_user.h"

namespace qz::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadText;

// A prefix of its own, whose C: holds a folder without write permission.
class PermissionFailuresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QZ_SKIP_WITH_REASON(test::WhyNotAnOrdinaryUser());
    std::string pattern = (fs::temp_directory_path() / "qz-permissions-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    prefix_ = pattern;
    fs::create_directories(prefix_ / "drive_c" / "locked");
    fs::create_directories(prefix_ / "dosdevices");
    fs::create_directory_symlink("../drive_c", prefix_ / "dosdevices" / "c:");
    std::ofstream(prefix_ / "drive_c" / "source.txt") << "source";
    std::ofstream(prefix_ / "drive_c" / "locked" / "kept.txt") << "kept";
    fs::permissions(prefix_ / "drive_c" / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    if (const char* old = getenv("WINEPREFIX")) saved_prefix_ = old;
    setenv("WINEPREFIX", prefix_.c_str(), 1);
  }
  void TearDown() override {
    if (prefix_.empty()) return;
    if (saved_prefix_) {
      setenv("WINEPREFIX", saved_prefix_->c_str(), 1);
    } else {
      unsetenv("WINEPREFIX");
    }
    fs::permissions(prefix_ / "drive_c" / "locked", fs::perms::owner_all);
    fs::remove_all(prefix_);
  }

  fs::path prefix_;
  std::optional<std::string> saved_prefix_;
};

struct Refusal {
  const char* what;
  std::function<bool()> call;  // true when the call succeeded
};

void ExpectAccessDenied(const std::vector<Refusal>& refusals) {
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    EXPECT_FALSE(refusal.call());
    EXPECT_EQ(LastError(), kErrorAccessDenied);
  }
}

bool Opens(const std::string& path, OpenMode mode) {
  FileHandle file = OpenFile(path, mode);
  if (!file.valid()) return false;
  static_cast<void>(CloseFile(file));  // the test's own handle; only the open is checked
  return true;
}

// Nothing can be added to, moved into or out of, or removed from a folder without write
// permission; its files' bytes are guarded by their own permission, not the folder's, as
// on Windows, where the file's own rights decide.
TEST_F(PermissionFailuresTest, AFolderWithoutWritePermissionRefusesEveryChangeOfItsNames) {
  ExpectAccessDenied({
      {"a new file", [] { return Opens(R"(C:\locked\new.txt)", OpenMode::kWriteExclusiveCreateAlways); }},
      {"a file made new", [] { return Opens(R"(C:\locked\new.txt)", OpenMode::kWriteExclusiveCreateNew); }},
      {"a copy into it", [] { return CopyFile(R"(C:\source.txt)", R"(C:\locked\copy.txt)", false); }},
      {"a move into it", [] { return MoveFile(R"(C:\source.txt)", R"(C:\locked\moved.txt)"); }},
      {"a move out of it", [] { return MoveFile(R"(C:\locked\kept.txt)", R"(C:\moved.txt)"); }},
      {"a deletion", [] { return DeleteFile(R"(C:\locked\kept.txt)"); }},
      {"a new folder", [] { return CreateFolder(R"(C:\locked\sub)") == 0; }},
  });
  EXPECT_EQ(ReadText(R"(C:\locked\kept.txt)"), "kept");
  EXPECT_EQ(ReadText(R"(C:\source.txt)"), "source");
  EXPECT_FALSE(PathExists(R"(C:\locked\new.txt)"));
  EXPECT_TRUE(Opens(R"(C:\locked\kept.txt)", OpenMode::kReadWriteExclusiveExisting));
}

// A read-only mount refuses every change with the write-protect error (19), as Windows and
// Wine give it for a write-protected volume, to root as to anyone. The calls run in a child
// that sees the folder mounted read-only (read_only_mount.h), on names it looks up afresh
// there: a folder the backend kept from before the mount would lead past it.
TEST(ReadOnlyMountTest, EveryChangeGivesTheWriteProtectError) {
  QZ_SKIP_WITH_REASON(test::WhyReadOnlyMountsCannotBeMade());
  test::HostRootDrive drive;  // a prefix of its own, which the backend has kept nothing of
  std::string folder = (fs::temp_directory_path() / "qz-read-only-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  std::ofstream(folder + "/kept.txt") << "kept";
  std::string windows_folder = "Z:" + folder;
  for (char& c : windows_folder) {
    if (c == '/') c = '\\';
  }
  const std::vector<Refusal> changes = {
      {"a new file", [&] { return Opens(windows_folder + R"(\new.txt)", OpenMode::kWriteExclusiveCreateAlways); }},
      {"open for writing", [&] { return Opens(windows_folder + R"(\kept.txt)", OpenMode::kReadWriteExclusiveExisting); }},
      {"a move", [&] { return MoveFile(windows_folder + R"(\kept.txt)", windows_folder + R"(\moved.txt)"); }},
      {"a deletion", [&] { return DeleteFile(windows_folder + R"(\kept.txt)"); }},
      {"made read-only", [&] { return SetAttributesReadOnly(windows_folder + R"(\kept.txt)"); }},
      {"a new folder", [&] { return CreateFolder(windows_folder + R"(\sub)") == 0; }},
  };
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    std::vector<std::uint32_t> codes;
    if (!test::EnterNamespaceWithReadOnlyFolder(folder).empty()) _exit(1);
    for (const Refusal& change : changes) codes.push_back(change.call() ? 0 : LastError());
    (void)!write(report[1], codes.data(), codes.size() * sizeof codes[0]);
    _exit(0);
  }
  close(report[1]);
  std::vector<std::uint32_t> codes(changes.size(), 0xffffffff);
  const ssize_t got = read(report[0], codes.data(), codes.size() * sizeof codes[0]);
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  fs::remove_all(folder);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not mount the folder";
  ASSERT_EQ(got, static_cast<ssize_t>(codes.size() * sizeof codes[0]));
  constexpr std::uint32_t kErrorWriteProtect = 19;
  for (std::size_t i = 0; i < changes.size(); ++i) EXPECT_EQ(codes[i], kErrorWriteProtect) << changes[i].what;
}

}  // namespace
}  // namespace qz::platform
