// The posix backend's mapping of Windows paths onto a Wine-style prefix, and the
// temporary folder it reads from the prefix.
#include "platform/posix/host/host_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace qz::platform::posix {
namespace {

namespace fs = std::filesystem;

// A fresh prefix folder on the host, made the current one for the test.
class PrefixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qz-prefix-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    prefix_ = pattern;
    if (const char* old = getenv("WINEPREFIX")) saved_prefix_ = old;
    setenv("WINEPREFIX", prefix_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_prefix_) {
      setenv("WINEPREFIX", saved_prefix_->c_str(), 1);
    } else {
      unsetenv("WINEPREFIX");
    }
    fs::remove_all(prefix_);
  }
  void MakeFolder(const std::string& relative) { fs::create_directories(prefix_ + "/" + relative); }

  std::string prefix_;
  std::optional<std::string> saved_prefix_;
};

TEST_F(PrefixTest, DrivesMapThroughDosdevices) {
  // Without dosdevices, C: is drive_c; every other drive is unmapped.
  EXPECT_EQ(HostPath("C:\\Windows\\win.ini"), prefix_ + "/drive_c/Windows/win.ini");
  EXPECT_EQ(HostPath("D:\\data"), "");

  MakeFolder("drive_c");
  MakeFolder("dosdevices");
  MakeFolder("elsewhere");
  fs::create_directory_symlink("../drive_c", prefix_ + "/dosdevices/c:");
  fs::create_directory_symlink(prefix_ + "/elsewhere", prefix_ + "/dosdevices/d:");
  struct Case {
    const char* windows;
    std::string host;
  };
  const Case cases[] = {
      {"C:\\a\\b.txt", prefix_ + "/dosdevices/c:/a/b.txt"},
      {"c:/a/b.txt", prefix_ + "/dosdevices/c:/a/b.txt"},
      {"\\a\\b.txt", prefix_ + "/dosdevices/c:/a/b.txt"},
      {"d:\\x\\\\y\\", prefix_ + "/dosdevices/d:/x/y"},
      {"D:\\x\\..\\..\\y\\.\\z", prefix_ + "/dosdevices/d:/y/z"},
      {"C:\\", prefix_ + "/dosdevices/c:"},
      {"relative\\name.txt", "./relative/name.txt"},
      {"..\\up.txt", "./../up.txt"},
      {"Q:\\unmapped", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windows);
    EXPECT_EQ(HostPath(c.windows), c.host);
  }
}

TEST_F(PrefixTest, ExistingNamesAreFoundWithoutRegardToCase) {
  MakeFolder("drive_c/Program Files/Orvane");
  std::ofstream(prefix_ + "/drive_c/Program Files/Orvane/Orvane7.exe") << "x";
  // An exact name wins over one that differs only in case, which the host allows.
  MakeFolder("drive_c/Both");
  MakeFolder("drive_c/both");

  struct Case {
    const char* windows;
    const char* host;
  };
  const Case cases[] = {
      {"C:\\PROGRAM FILES\\orvane\\ORVANE7.EXE", "/drive_c/Program Files/Orvane/Orvane7.exe"},
      {"C:\\program files\\ORVANE\\New File.TXT", "/drive_c/Program Files/Orvane/New File.TXT"},
      {"C:\\program files\\Missing\\Deeper", "/drive_c/Program Files/Missing/Deeper"},
      {"C:\\both", "/drive_c/both"},
      {"C:\\Both", "/drive_c/Both"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windows);
    EXPECT_EQ(HostPath(c.windows), prefix_ + c.host);
  }
  EXPECT_TRUE(PathExists("c:\\program files\\orvane\\orvane7.exe"));
}

TEST_F(PrefixTest, TempFolderComesFromTheUserRegistry) {
  std::ofstream(prefix_ + "/user.reg")
      << "WINE REGISTRY Version 2\n\n"
      << "[Control Panel\\\\Desktop] 1702540000\n\"TEMP\"=\"C:\\\\wrong\"\n\n"
      << "[Environment] 1702540000\n#time=1da2c0b4a1f1e6e\n"
      << "\"PATH\"=str(2):\"C:\\\\windows\"\n\"TEMP\"=str(2):\"C:\\\\users\\\\tester\\\\Temp\"\n";
  EXPECT_EQ(TempFolder(), "C:\\users\\tester\\Temp\\");
  EXPECT_TRUE(fs::is_directory(prefix_ + "/drive_c/users/tester/Temp"));
}

TEST_F(PrefixTest, TempFolderExpandsTheProfileVariable) {
  std::ofstream(prefix_ + "/user.reg")
      << "WINE REGISTRY Version 2\n\n[Environment] 1702540000\n"
      << "\"TEMP\"=str(2):\"%USERPROFILE%\\\\AppData\\\\Local\\\\Temp\"\n";
  const std::string folder = TempFolder();
  EXPECT_EQ(folder.rfind("C:\\users\\", 0), 0u) << folder;
  EXPECT_EQ(folder.substr(folder.size() - 20), "\\AppData\\Local\\Temp\\");
  EXPECT_TRUE(PathExists(folder));
}

TEST_F(PrefixTest, TempFolderWithoutRegistryIsTheUsersTemp) {
  // uid 0 logs in as root; another user has a name of their own.
  const std::string folder = TempFolder();
  EXPECT_EQ(folder.rfind("C:\\users\\", 0), 0u) << folder;
  EXPECT_EQ(folder.substr(folder.size() - 6), "\\Temp\\");
  if (getuid() == 0) {
    EXPECT_EQ(folder, "C:\\users\\root\\Temp\\");
  }
  EXPECT_TRUE(fs::is_directory(HostPath(folder)));
}

TEST_F(PrefixTest, NewNamesKeepTheirCaseUnderExistingFolders) {
  MakeFolder("drive_c/Data");
  ASSERT_EQ(CreateFolder("C:\\DATA\\NewFolder"), 0u);
  FileHandle file =
      OpenFile("c:\\data\\newfolder\\MixedCase.Txt", OpenMode::kWriteExclusiveCreateAlways);
  ASSERT_TRUE(file.valid());
  ASSERT_TRUE(CloseFile(file));
  EXPECT_TRUE(fs::is_regular_file(prefix_ + "/drive_c/Data/NewFolder/MixedCase.Txt"));
  EXPECT_FALSE(fs::exists(prefix_ + "/drive_c/DATA"));
}

// Runs `change` in a child process and waits until it has ended.
template <typename Change>
void InAnotherProcess(Change change) {
  const pid_t child = fork();
  if (child == 0) {
    change();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Names in other letter case are found through a kept listing of each folder: every change
// to the folder, made directly on the host or by another process (one that uses the layer
// too), is seen by the very next lookup, and so is a new folder in the old one's place.
TEST_F(PrefixTest, LookupSeesEveryChangeToAFolderAtOnce) {
  MakeFolder("drive_c/Work");
  const std::string work = prefix_ + "/drive_c/Work/";
  EXPECT_EQ(HostPath("C:\\WORK\\README.TXT"), work + "README.TXT") << "no such name: as given";
  std::ofstream(work + "readme.txt").put('x');
  EXPECT_EQ(HostPath("C:\\WORK\\README.TXT"), work + "readme.txt");
  fs::rename(work + "readme.txt", work + "ReadMe.txt");
  EXPECT_EQ(HostPath("C:\\WORK\\README.TXT"), work + "ReadMe.txt");
  fs::remove(work + "ReadMe.txt");
  EXPECT_EQ(HostPath("C:\\WORK\\README.TXT"), work + "README.TXT");

  InAnotherProcess([&] { std::ofstream(work + "other.txt").put('x'); });
  EXPECT_EQ(HostPath("C:\\WORK\\OTHER.TXT"), work + "other.txt");
  // A child made by fork starts with the parent's kept listings: its own lookups must
  // neither go stale nor take the reports the parent needs.
  InAnotherProcess([&] {
    if (HostPath("C:\\WORK\\OTHER.TXT") != work + "other.txt") _exit(1);
    std::ofstream(work + "third.txt").put('x');
    if (HostPath("C:\\WORK\\THIRD.TXT") != work + "third.txt") _exit(1);
  });
  EXPECT_EQ(HostPath("C:\\WORK\\THIRD.TXT"), work + "third.txt");

  fs::rename(prefix_ + "/drive_c/Work", prefix_ + "/drive_c/Old");
  MakeFolder("drive_c/Work");
  std::ofstream(work + "fresh.txt").put('x');
  EXPECT_EQ(HostPath("C:\\WORK\\FRESH.TXT"), work + "fresh.txt");
  EXPECT_EQ(HostPath("C:\\WORK\\OTHER.TXT"), work + "OTHER.TXT") << "the old folder's names are gone";
  EXPECT_EQ(HostPath("C:\\OLD\\OTHER.TXT"), prefix_ + "/drive_c/Old/other.txt");
}

// A name that a lookup found missing is answered from the folder's kept listing, without
// asking the host: it must exist the moment anything makes it, in any letter case, and be
// missing again the moment it goes.
TEST_F(PrefixTest, ANameFoundMissingExistsOnceMade) {
  MakeFolder("drive_c/Work");
  // Drive C: through dosdevices, as in an installed prefix: its folders are kept.
  MakeFolder("dosdevices");
  fs::create_directory_symlink("../drive_c", prefix_ + "/dosdevices/c:");
  const std::string work = prefix_ + "/drive_c/Work/";
  std::ofstream(work + "source.txt").put('s');
  struct Case {
    const char* how;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"written on the host", [&] { std::ofstream(work + "new.txt").put('x'); }},
      {"written on the host in other letter case", [&] { std::ofstream(work + "NEW.Txt").put('x'); }},
      {"written by another process", [&] { InAnotherProcess([&] { std::ofstream(work + "new.txt").put('x'); }); }},
      {"a second name of another file", [&] { fs::create_hard_link(work + "source.txt", work + "new.txt"); }},
      {"renamed into the name", [&] {
         std::ofstream(work + "elsewhere.txt").put('x');
         fs::rename(work + "elsewhere.txt", work + "new.txt");
       }},
      {"made through the layer", [&] { ASSERT_TRUE(CopyFile("C:\\Work\\source.txt", "C:\\Work\\New.txt", false)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    EXPECT_FALSE(PathExists("C:\\Work\\new.txt"));
    EXPECT_FALSE(OpenFile("C:\\Work\\new.txt", OpenMode::kReadShareReadExisting).valid());
    EXPECT_EQ(LastError(), kErrorFileNotFound);
    c.make();
    EXPECT_TRUE(PathExists("C:\\Work\\new.txt"));
    FileHandle file = OpenFile("C:\\Work\\new.txt", OpenMode::kReadShareReadExisting);
    EXPECT_TRUE(file.valid()) << LastError();
    if (file.valid()) {
      EXPECT_TRUE(CloseFile(file));
    }
    EXPECT_TRUE(DeleteFile("C:\\Work\\new.txt")) << LastError();
    EXPECT_FALSE(PathExists("C:\\Work\\new.txt"));
    EXPECT_FALSE(DeleteFile("C:\\Work\\new.txt"));
    EXPECT_EQ(LastError(), kErrorFileNotFound);
  }
}

// Calls on a file name it relative to a kept descriptor of its folder (folder_descriptors.h),
// without walking the path through the prefix again. Every change on the way to the
// folder, made on the host or by another process, is seen by the very next call.
TEST_F(PrefixTest, KeptFoldersFollowEveryChangeOnTheWay) {
  const auto touch = [&](const std::string& relative) {
    fs::create_directories(fs::path(prefix_ + "/" + relative).parent_path());
    std::ofstream(prefix_ + "/" + relative).put('x');
  };
  // Puts a link in place of another at once, as "ln -sfn" does.
  const auto relink = [&](const std::string& target, const std::string& relative) {
    fs::create_directory_symlink(target, prefix_ + "/new-link");
    fs::rename(prefix_ + "/new-link", prefix_ + "/" + relative);
  };
  struct Case {
    const char* what;
    std::vector<std::string> files;  // made first, under the prefix
    std::function<void()> change;    // made after a first lookup of every path below
    std::vector<std::pair<const char*, bool>> exist_after;
    std::pair<std::string, std::string> link = {};  // made first: target, name under the prefix
  };
  const Case cases[] = {
      {"the folder renamed and another put in its place",
       {"drive_c/Work/a.txt"},
       [&] {
         fs::rename(prefix_ + "/drive_c/Work", prefix_ + "/drive_c/Old");
         touch("drive_c/Work/b.txt");
       },
       {{"C:\\Work\\a.txt", false}, {"C:\\Work\\b.txt", true}, {"C:\\Old\\a.txt", true}}},
      {"the folder deleted and made anew",
       {"drive_c/Work/a.txt"},
       [&] {
         fs::remove_all(prefix_ + "/drive_c/Work");
         touch("drive_c/Work/b.txt");
       },
       {{"C:\\Work\\a.txt", false}, {"C:\\Work\\b.txt", true}}},
      {"a folder further up renamed",
       {"drive_c/Top/Work/a.txt"},
       [&] { fs::rename(prefix_ + "/drive_c/Top", prefix_ + "/drive_c/Gone"); },
       {{"C:\\Top\\Work\\a.txt", false}, {"C:\\Gone\\Work\\a.txt", true}}},
      {"the drive mapped elsewhere",
       {"drive_c/Work/a.txt", "drive_d/Work/d.txt"},
       [&] { relink("../drive_d", "dosdevices/c:"); },
       {{"C:\\Work\\a.txt", false}, {"C:\\Work\\d.txt", true}}},
      {"a link on the way led elsewhere",
       {"drive_c/Real1/Work/a.txt", "drive_c/Real2/Work/b.txt"},
       [&] { relink("Real2", "drive_c/Link"); },
       {{"C:\\Link\\Work\\a.txt", false}, {"C:\\Link\\Work\\b.txt", true}},
       {"Real1", "drive_c/Link"}},
      {"the folder replaced by another process",
       {"drive_c/Work/a.txt"},
       [&] {
         InAnotherProcess([&] {
           // The child starts from what the parent kept, and its lookups see its own change.
           if (!PathExists("C:\\Work\\a.txt")) _exit(1);
           fs::rename(prefix_ + "/drive_c/Work", prefix_ + "/drive_c/Old");
           touch("drive_c/Work/b.txt");
           if (PathExists("C:\\Work\\a.txt") || !PathExists("C:\\Work\\b.txt")) _exit(1);
         });
       },
       {{"C:\\Work\\a.txt", false}, {"C:\\Work\\b.txt", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const fs::directory_entry& entry : fs::directory_iterator(prefix_)) fs::remove_all(entry.path());
    MakeFolder("dosdevices");
    fs::create_directory_symlink("../drive_c", prefix_ + "/dosdevices/c:");
    for (const std::string& file : c.files) touch(file);
    if (!c.link.first.empty()) fs::create_directory_symlink(c.link.first, prefix_ + "/" + c.link.second);
    for (const auto& [path, exists] : c.exist_after) static_cast<void>(PathExists(path));  // keeps their folders
    ASSERT_TRUE(PathExists(c.exist_after.front().first));
    c.change();
    for (const auto& [path, exists] : c.exist_after) EXPECT_EQ(PathExists(path), exists) << path;
  }
}

// A deletion's claim on the file ends with the call while another name still leads to the
// file (the last name's descriptor alone is closed later, in the background).
TEST_F(PrefixTest, DeletingOneNameLeavesTheOtherFreeToOpen) {
  MakeFolder("drive_c/Work");
  const std::string work = prefix_ + "/drive_c/Work/";
  std::ofstream(work + "a.txt") << "content";
  fs::create_hard_link(work + "a.txt", work + "b.txt");
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(DeleteFile("C:\\Work\\a.txt")) << LastError();
    FileHandle other = OpenFile("C:\\Work\\b.txt", OpenMode::kReadWriteExclusiveExisting);
    ASSERT_TRUE(other.valid()) << "round " << round << ", error " << LastError();
    ASSERT_TRUE(CloseFile(other));
    fs::create_hard_link(work + "b.txt", work + "a.txt");
  }
  ASSERT_TRUE(DeleteFile("C:\\Work\\a.txt"));
  ASSERT_TRUE(DeleteFile("C:\\Work\\b.txt"));
  EXPECT_FALSE(PathExists("C:\\Work\\b.txt"));
}

}  // namespace
}  // namespace qz::platform::posix
