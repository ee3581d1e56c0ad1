// Whole runs of the native updater against the demo installation in a prefix of its own,
// answered as a user would answer them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "platform/window_list.h"
#include "updater_process.h"

namespace qz::scenario {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Every file under a folder, by its path relative to it, with its content.
std::map<std::string, std::string> Tree(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(folder)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) tree[fs::relative(entry.path(), folder).generic_string()] = ReadFile(entry.path());
  }
  return tree;
}

const std::string kBackupQuestion = "Orvane Updater: Do you want to backup your existing Orvane?";

class Scenario : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    prefix = fs::path(QZ_BUILD_DIR) / "scenarios" / test->name();
    const std::string command = std::string("'") + QZ_SOURCE_DIR + "/tools/make-demo-installation' '" +
                                prefix.string() + "' '" + QZ_BUILD_DIR + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    app = prefix / "drive_c" / "Program Files" / "Orvane 7";
    work = prefix / "drive_c" / "users" / (std::getenv("USER") ? std::getenv("USER") : "root") / "Temp" / "QZUpdate";
    installed = Tree(app);
  }

  UpdaterRun Run(const std::vector<std::string>& answers, const char* updater = QZ_UPDATER) {
    return RunUpdater(updater, prefix.string(), answers);
  }

  // The installation as the demo package leaves it.
  void ExpectUpdated() {
    const fs::path after = fs::path(QZ_SOURCE_DIR) / "demo" / "after";
    const std::pair<const char*, const char*> sections[] = {
        {"Core", ""}, {"Tools", "Tools"}, {"User", "User"}, {"Help", "Help"}, {"Filters", "Filters"}, {"Wizards", "Wizards"}};
    for (const auto& [section, folder] : sections) {
      for (const auto& [name, content] : Tree(after / section)) {
        EXPECT_EQ(ReadFile(app / folder / name), content) << section << "/" << name;
      }
    }
    EXPECT_FALSE(fs::exists(app / "User" / "Old Settings.ini"));
    EXPECT_FALSE(fs::exists(app / "Filters" / "Presets" / "Sharpen.ini"));
    // The main executable: the updated edition, stamped with the package's build.
    std::string expected = ReadFile(fs::path(QZ_BUILD_DIR) / "demo" / "Orvane7.updated.exe");
    const std::size_t record = expected.find("-##QZ7BUILDSTRING##-00390");
    ASSERT_NE(record, std::string::npos);
    expected.replace(record + 20, 5, "00391");
    EXPECT_TRUE(ReadFile(app / "Orvane7.exe") == expected) << "Orvane7.exe is not the stamped new edition";
  }

  void ExpectUntouched() {
    auto now = Tree(app);
    EXPECT_EQ(now.size(), installed.size());
    for (const auto& [name, content] : installed) EXPECT_TRUE(now[name] == content) << name << " changed";
  }

  std::string Status() { return ReadFile(work / "QZUpdate.ini"); }

  // Waits for the relaunched application's report.
  std::string Report() {
    for (int i = 0; i < 100 && !fs::exists(app / "Orvane7.report.txt"); ++i) std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(100ms);
    return ReadFile(app / "Orvane7.report.txt");
  }

  fs::path prefix;
  fs::path app;
  fs::path work;
  std::map<std::string, std::string> installed;
};

TEST_F(Scenario, TypicalRunWithBackups) {
  const UpdaterRun run = Run({"y"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.messages, std::vector<std::string>{kBackupQuestion}) << run.terminal;
  ExpectUpdated();
  // Every changed file was copied first, and logged.
  EXPECT_EQ(ReadFile(app / "Backup" / "Readme.txt"), installed["Readme.txt"]);
  EXPECT_EQ(ReadFile(app / "Backup" / "Old Settings.ini"), installed["User/Old Settings.ini"]);
  EXPECT_TRUE(ReadFile(app / "Backup" / "Orvane7.exe") == installed["Orvane7.exe"]);
  const std::string stamp = R"( on \d\d/\d\d/\d\d \d\d:\d\d:\d\d\r\n)";
  EXPECT_TRUE(std::regex_match(ReadFile(app / "Backup" / "Log.txt"),
                               std::regex("Build:391\\r\\n(File:[^\\r\\n]+" + stamp + "){10}")))
      << ReadFile(app / "Backup" / "Log.txt");
  // The work folder keeps only the parameter file, which records the success.
  EXPECT_EQ(Tree(work).size(), 1u);
  EXPECT_EQ(Status(), "[Build]\r\nversion=391\r\n[Status]\r\nCurStat=3\r\n");
  EXPECT_EQ(Report(), "build=00391\r\ncommand line=Orvane7.exe\r\n");
}

TEST_F(Scenario, BackupsDeclined) {
  const UpdaterRun run = Run({"n"});
  EXPECT_EQ(run.messages, std::vector<std::string>{kBackupQuestion});
  ExpectUpdated();
  EXPECT_FALSE(fs::exists(app / "Backup"));
  EXPECT_EQ(Status(), "[Build]\r\nversion=391\r\n[Status]\r\nCurStat=3\r\n");
}

TEST_F(Scenario, ApplicationRunning) {
  // The stand-in runs from the installation, as the application would (the installed file
  // carries no run bit, as on Windows).
  setenv("WINEPREFIX", prefix.c_str(), 1);
  fs::permissions(app / "Orvane7.exe", fs::perms::owner_exec, fs::perm_options::add);
  installed = Tree(app);
  const std::string command = "WINEPREFIX='" + prefix.string() + "' '" + (app / "Orvane7.exe").string() +
                              "' --run-for 4000 >/dev/null 2>&1 &";
  ASSERT_EQ(std::system(command.c_str()), 0);
  bool window = false;
  for (int i = 0; i < 100 && !window; ++i) {
    std::this_thread::sleep_for(50ms);
    for (const std::string& name : platform::TopLevelWindowClassNames(256)) window |= name == "QZ7AplClass";
  }
  ASSERT_TRUE(window) << "the stand-in application did not show its window";

  const UpdaterRun run = Run({});
  EXPECT_EQ(run.messages, std::vector<std::string>{"Error: Please Quit Orvane before running this Updater"});
  EXPECT_FALSE(fs::exists(work)) << "something was staged";
  Report();  // lets the stand-in end
  fs::remove(app / "Orvane7.report.txt");
  ExpectUntouched();
}

TEST_F(Scenario, UnknownBuild) {
  // The stand-in as it was built, without the installation's block and padding.
  fs::copy_file(QZ_STANDIN, app / "Orvane7.exe", fs::copy_options::overwrite_existing);
  installed = Tree(app);
  const UpdaterRun run = Run({});
  EXPECT_EQ(run.messages, std::vector<std::string>{"Orvane Error: Installation Data Error."});
  EXPECT_FALSE(fs::exists(work));
  ExpectUntouched();

  // With a block but another sum: a build the updater does not know.
  std::string exe = ReadFile(app / "Orvane7.exe") + "CMIFAKMJSPLSDSM|" + std::string(300, 'x');
  WriteFile(app / "Orvane7.exe", exe);
  installed = Tree(app);
  EXPECT_EQ(Run({}).messages, std::vector<std::string>{"Orvane Error: Unknown Orvane Version."});
  ExpectUntouched();
}

TEST_F(Scenario, MissingRegistryValues) {
  std::string registry = ReadFile(prefix / "system.reg");
  registry.replace(registry.find("\"User_Dir\""), 10, "\"Other\"");
  WriteFile(prefix / "system.reg", registry);
  const UpdaterRun run = Run({});
  EXPECT_EQ(run.messages, std::vector<std::string>{"Orvane Updater: The Orvane updater could not be initialized"});
  // The package was staged before the folders were looked up, and stays.
  EXPECT_TRUE(fs::exists(work / "QZUpdate.ini"));
  EXPECT_TRUE(fs::exists(work / "temp1.cab"));
  ExpectUntouched();
}

TEST_F(Scenario, NoTotalFiles) {
  const UpdaterRun run = Run({}, QZ_NO_TOTAL_UPDATER);
  EXPECT_EQ(run.messages, std::vector<std::string>{"Orvane Updater: There were no files in the update."});
  ExpectUntouched();
}

TEST_F(Scenario, BackupFolderCannotBeMadeAndTheUserStops) {
  // The application folder derived from User_Dir does not exist: no backup folder can be
  // made in it.
  std::string registry = ReadFile(prefix / "system.reg");
  const std::string from = R"("User_Dir"="C:\\Program Files\\Orvane 7\\User")";
  registry.replace(registry.find(from), from.size(), R"("User_Dir"="C:\\Program Files\\Orvane Gone\\User")");
  WriteFile(prefix / "system.reg", registry);
  const UpdaterRun run = Run({"y", "n"});
  EXPECT_EQ(run.messages, (std::vector<std::string>{
                              kBackupQuestion,
                              "Orvane Updater: The backup folder could not be created. Do you want to "
                              "continue without backup?"}));
  // The run ended before the worker: the staged files stay, nothing was changed.
  EXPECT_TRUE(fs::exists(work / "temp2.cab"));
  EXPECT_EQ(Status(), "[Build]\r\nversion=391\r\n");
  ExpectUntouched();
}

TEST_F(Scenario, AFailedEntryIsRecordedInTheStatus) {
  // A folder stands where a file is to be replaced: that entry cannot complete.
  fs::remove(app / "Readme.txt");
  fs::create_directory(app / "Readme.txt");
  const UpdaterRun run = Run({"n"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(Status(), "[Build]\r\nversion=391\r\n[Status]\r\nCurStat=4\r\nErrorCode=-2\r\n");
  const std::string reglog = ReadFile(work.parent_path() / "RegLog.txt");
  EXPECT_NE(reglog.find("Error Updating File: C:\\Program Files\\Orvane 7\\Readme.txt\r\n"), std::string::npos)
      << reglog;
  // The other entries were applied.
  EXPECT_EQ(ReadFile(app / "Help" / "Orvane.txt"), ReadFile(fs::path(QZ_SOURCE_DIR) / "demo/after/Help/Orvane.txt"));
}

}  // namespace
}  // namespace qz::scenario
