// Whole runs of the updater against the demo installation in a prefix of its own,
// answered as a user would answer them: the native build, and the Windows build under
// Wine when it has been built beside it. Every scenario checks the same results on both,
// and the Windows build's run is then compared with the native build's run of the same
// scenario: what each left behind must be the same.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>

#include "installations.h"
#include "read_only_mount.h"
#include "test_user.h"

namespace qz::scenario {
namespace {

namespace fs = std::filesystem;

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

// The main executable as the stamping leaves it: the build record carries the package's
// build (the installed edition carries 390, the updated edition already 391).
std::string StampedWithThePackagesBuild(std::string executable) {
  const std::size_t record = executable.find("-##QZ7BUILDSTRING##-");
  EXPECT_NE(record, std::string::npos);
  if (record != std::string::npos) executable.replace(record + 20, 5, "00391");
  return executable;
}

// A tree with one folder per manifest section, as the demo installation lays it out.
std::map<std::string, std::string> AsInstalled(const fs::path& tree) {
  const std::pair<const char*, const char*> folders[] = {
      {"Core", ""}, {"Tools", "Tools/"}, {"User", "User/"}, {"Help", "Help/"}, {"Filters", "Filters/"}, {"Wizards", "Wizards/"}};
  std::map<std::string, std::string> installed;
  for (const auto& [section, folder] : folders) {
    for (const auto& [name, content] : Tree(tree / section)) installed[folder + name] = content;
  }
  return installed;
}

const std::string kBackupQuestion = "Orvane Updater: Do you want to backup your existing Orvane?";
const std::string kUpdated = "[Build]\r\nversion=391\r\n[Status]\r\nCurStat=3\r\n";
const std::string kAlreadyUpdated =
    "Orvane Updater: This update is already installed: Orvane is up to date. Nothing was changed.";

// What a run leaves behind in a prefix, in a form both builds can be compared by: the
// installation's files (the update log's times masked; each build carries its own
// stand-in application, and the application's report names its own command line), the
// work folder, the error log and the messages shown, in order.
std::map<std::string, std::string> LeftBehind(const fs::path& prefix) {
  std::map<std::string, std::string> left;
  const fs::path users = prefix / "drive_c" / "users";
  for (const auto& [name, content] : Tree(prefix / "drive_c" / "Program Files" / "Orvane 7")) {
    // The report (and the partial file it is written as) of an application that may still be
    // ending: the comparison must not depend on how far it got.
    if (name == "Orvane7.exe" || name == "Backup/Orvane7.exe" || name.rfind("Orvane7.report.txt", 0) == 0) continue;
    left["installation/" + name] =
        name == "Backup/Log.txt"
            ? std::regex_replace(content, std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)"), "<time>")
            : content;
  }
  if (fs::exists(users)) {
    for (const auto& user : fs::directory_iterator(users)) {
      const fs::path temp = user.path() / "Temp";
      // A chunk left in the work folder is the package's own bytes, and the packages of the
      // two builds differ in the main executable's chunk: only its presence counts.
      for (const auto& [name, content] : Tree(temp / "QZUpdate")) {
        const bool chunk = name.rfind("temp", 0) == 0 && name != "temp1.cab";
        left["work/" + name] = chunk ? std::string("<chunk>") : content;
      }
      if (fs::exists(temp / "RegLog.txt")) left["RegLog.txt"] = ReadFile(temp / "RegLog.txt");
    }
  }
  left["messages"] = ReadFile(prefix / "messages.txt");
  return left;
}

void ExpectSameLeftBehind(const fs::path& native, const fs::path& windows) {
  auto left_native = LeftBehind(native);
  auto left_windows = LeftBehind(windows);
  for (const auto& [name, content] : left_native) {
    EXPECT_TRUE(left_windows.count(name) == 1) << name << " only in the native build's run";
    if (left_windows.count(name) == 1) {
      EXPECT_TRUE(left_windows[name] == content) << name << " differs between the builds:\n"
                                                 << content << "\n---\n" << left_windows[name];
    }
  }
  for (const auto& [name, content] : left_windows) {
    EXPECT_TRUE(left_native.count(name) == 1) << name << " only in the Windows build's run";
  }
}

// The arguments the application reports it was given, in order.
std::vector<std::string> ReportedArguments(const std::string& report) {
  const std::string key = "argument=";
  std::vector<std::string> arguments;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(key, 0) == 0) arguments.push_back(line.substr(key.size()));
  }
  return arguments;
}

std::string BuildName(const ::testing::TestParamInfo<Build>& info) {
  return info.param == Build::kNative ? "Native" : "Windows";
}

class Scenario : public ::testing::TestWithParam<Build> {
 protected:
  void SetUp() override {
    if (GetParam() == Build::kWindows && !WindowsBuildAvailable()) {
      GTEST_SKIP() << "no Windows build beside this one (QZ_WINDOWS_BUILD_DIR)";
    }
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    installation = MakeInstallation(GetParam(), fs::path(QZ_BUILD_DIR) / "scenarios" / name);
    ASSERT_NO_FATAL_FAILURE(installation->Make());
    app = installation->app();
    work = installation->work();
    installed = Tree(app);
  }

  UpdaterRun Run(const std::vector<std::string>& answers, Updater updater = Updater::kDemo) {
    UpdaterRun run = installation->Run(answers, updater);
    KeepMessages(run);
    return run;
  }

  // The messages of every run of the scenario, kept in its prefix for the comparison.
  void KeepMessages(const UpdaterRun& run) {
    std::ofstream kept(installation->prefix / "messages.txt", std::ios::binary | std::ios::app);
    for (const std::string& message : run.messages) kept << message << "\n";
  }

  // After the Windows build's run of a scenario: the native build's run of the same
  // scenario, made just before it, must have left the same things behind.
  void TearDown() override {
    if (GetParam() != Build::kWindows || !installation || HasFailure() || IsSkipped()) return;
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    name = name.substr(0, name.rfind('/')) + "_Native";
    const fs::path native = fs::path(QZ_BUILD_DIR) / "scenarios" / name;
    if (!fs::exists(native / "messages.txt")) return;  // the native run was not made
    ExpectSameLeftBehind(native, installation->prefix);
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
    EXPECT_TRUE(ReadFile(app / "Orvane7.exe") ==
                StampedWithThePackagesBuild(ReadFile(installation->UpdatedMainExecutable())))
        << "Orvane7.exe is not the stamped new edition";
  }

  void ExpectUntouched() {
    auto now = Tree(app);
    now.erase("Orvane7.report.txt");
    EXPECT_EQ(now.size(), installed.size());
    for (const auto& [name, content] : installed) EXPECT_TRUE(now[name] == content) << name << " changed";
  }

  std::string Status() { return ReadFile(work / "QZUpdate.ini"); }

  // The relaunched application's report, once it has written it: it appears only complete.
  std::string Report() {
    const fs::path report = app / "Orvane7.report.txt";
    EXPECT_TRUE(WaitForFile(report)) << "the application was not started again, or wrote no report";
    return ReadFile(report);
  }

  void RunSwappingAtTheQuestion(const std::function<void()>& swap);

  std::unique_ptr<Installation> installation;
  fs::path app;
  fs::path work;
  std::map<std::string, std::string> installed;
};

// Scenarios of one build only. Natively: links on the host, which are not links to a
// Windows program under Wine. Under Wine: the Windows libraries an updater loads and its
// signature, which the native build has not.
class NativeScenario : public Scenario {};
class WindowsScenario : public Scenario {};

TEST_P(Scenario, TypicalRunWithBackups) {
  const UpdaterRun run = Run({"Yes"});
  EXPECT_EQ(run.exit_code, 0) << run.terminal;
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
  EXPECT_EQ(Status(), kUpdated);
  // The application was started again, with the default command line (no arguments), and
  // finds the new build stamped into its file.
  const std::string report = Report();
  EXPECT_EQ(report.substr(0, 13), "build=00391\r\n");
  EXPECT_EQ(ReportedArguments(report), std::vector<std::string>{});
}

// A payload record of a package the build made from the trees, by its Dest in "Tools":
// its action and its bytes.
struct ToolsRecord {
  int action = 0;
  std::string bytes;
};

ToolsRecord ToolsRecordOf(const fs::path& package, const std::string& dest) {
  const std::string manifest = ReadFile(package / "manifest.ini");
  std::smatch entry;
  const std::regex keys("File(\\d+)CAB=temp(\\d+)\\.cab\r\nFile\\1Dest=" + dest + "\r\nFile\\1Flag=(\\d)\r\n");
  EXPECT_TRUE(std::regex_search(manifest, entry, keys)) << dest << " has no entry with a chunk";
  if (entry.empty()) return {};
  const std::string payload = ReadFile(package / "payload.bin");
  std::size_t at = 0;
  for (int record = 2;; ++record) {
    if (at + 4 > payload.size()) return {};
    const std::size_t length = static_cast<std::uint8_t>(payload[at]) | static_cast<std::uint8_t>(payload[at + 1]) << 8 |
                               static_cast<std::uint8_t>(payload[at + 2]) << 16 |
                               static_cast<std::size_t>(static_cast<std::uint8_t>(payload[at + 3])) << 24;
    if (record == std::stoi(entry[2])) return {std::stoi(entry[3]), payload.substr(at + 4, length)};
    at += 4 + length;
  }
}

// The package tool made this updater's package from the trees before and after the demo's
// update (patches, replacements, a new file, deletions and the main executable, patched
// from its blanked form): it turns an installation of the old tree into the new tree,
// byte for byte, the main executable stamped with the package's build. Two files of noise
// (a patch and a replacement that SZDD would make larger) are stored as they stand, so
// their chunks reach the system's LZ expansion without an SZDD header.
TEST_P(Scenario, AnUpdateMadeFromTwoTreesGivesTheNewTree) {
  const fs::path trees = installation->PackageTrees();
  const std::string noise_files[] = {"Tools/Noise.bin", "Tools/Data.bin"};
  for (const std::string& name : noise_files) {
    fs::copy_file(trees / "old" / name, app / name);
    installed[name] = ReadFile(app / name);
  }
  ASSERT_TRUE(installed == AsInstalled(trees / "old")) << "the installation is not the old tree";
  const UpdaterRun run = Run({"No"}, Updater::kTrees);
  EXPECT_EQ(run.messages, std::vector<std::string>{kBackupQuestion}) << run.terminal;
  EXPECT_EQ(Status(), kUpdated);
  EXPECT_EQ(Report().substr(0, 13), "build=00391\r\n");

  std::map<std::string, std::string> expected = AsInstalled(trees / "new");
  expected["Orvane7.exe"] = StampedWithThePackagesBuild(expected["Orvane7.exe"]);
  std::map<std::string, std::string> now = Tree(app);
  now.erase("Orvane7.report.txt");
  for (const auto& [name, content] : expected) EXPECT_TRUE(now[name] == content) << name << " is not the new tree's";
  for (const auto& [name, content] : now) EXPECT_EQ(expected.count(name), 1u) << name << " is not in the new tree";

  // The records of the build that ran: each no larger than the bytes it carries.
  const fs::path package = installation->build / "tests/scenarios/qz_tree_package/trees/package";
  const ToolsRecord patch = ToolsRecordOf(package, "Noise.bin");
  EXPECT_EQ(patch.action, 1);
  EXPECT_NE(patch.bytes.substr(0, 4), "SZDD") << "the patch of noise is SZDD-compressed";
  EXPECT_LT(patch.bytes.size(), 3100u);
  const ToolsRecord replacement = ToolsRecordOf(package, "Data.bin");
  EXPECT_EQ(replacement.action, 4);
  EXPECT_TRUE(replacement.bytes == expected["Tools/Data.bin"]) << "the noise is not stored as it stands";
}

// Updates chain: the update made from the first one's new tree to a later tree accepts the
// main executable that the first one left (and no other: the installation before it is
// refused, untouched), and its run leaves the later tree, byte for byte.
TEST_P(Scenario, UpdatesMadeFromTreesChain) {
  const fs::path trees = installation->PackageTrees();
  for (const std::string name : {"Tools/Noise.bin", "Tools/Data.bin"}) {
    fs::copy_file(trees / "old" / name, app / name);
    installed[name] = ReadFile(app / name);
  }
  const UpdaterRun refused = Run({}, Updater::kLaterTrees);
  EXPECT_EQ(refused.messages, std::vector<std::string>{"Orvane Error: Unknown Orvane Version."}) << refused.terminal;
  EXPECT_TRUE(Tree(app) == installed) << "the refused update changed the installation";

  Run({"No"}, Updater::kTrees);
  EXPECT_EQ(Status(), kUpdated);
  // The application started again has ended once it reports.
  EXPECT_EQ(Report().substr(0, 13), "build=00391\r\n");
  fs::remove(app / "Orvane7.report.txt");
  // The package knows the main executable it leaves: run again, it has nothing to do.
  EXPECT_EQ(Run({}, Updater::kTrees).messages, std::vector<std::string>{kAlreadyUpdated});
  const UpdaterRun later = Run({"No"}, Updater::kLaterTrees);
  EXPECT_EQ(later.messages, std::vector<std::string>{kBackupQuestion}) << later.terminal;
  EXPECT_EQ(Status(), "[Build]\r\nversion=392\r\n[Status]\r\nCurStat=3\r\n");
  EXPECT_EQ(Report().substr(0, 13), "build=00392\r\n");
  const std::map<std::string, std::string> expected =
      AsInstalled(installation->build / "tests/scenarios/later_package_trees/new");
  std::map<std::string, std::string> now = Tree(app);
  now.erase("Orvane7.report.txt");
  EXPECT_EQ(expected.at("Readme.txt"), "Orvane 7, build 392\r\n");
  for (const auto& [name, content] : expected) EXPECT_TRUE(now[name] == content) << name << " is not the later tree's";
  for (const auto& [name, content] : now) EXPECT_EQ(expected.count(name), 1u) << name << " is not in the later tree";
}

// Many installers store folders with a backslash at the end. The walk joins such a folder,
// a separator and a Dest that begins with one ("\\Presets\\Sharpen.ini" in Filters) as they
// stand, and the journal records that path: its reader takes it for the same file, so the
// update completes without leaving its journal, and the next update proceeds. Backups on.
TEST_P(Scenario, FolderValuesEndingInABackslash) {
  const std::pair<const char*, const char*> values[] = {
      {"User", "User_Dir"}, {"Filters", "Filters_Dir"}, {"Template", "Tpl_Dir"}};
  for (const auto& [subkey, name] : values) {
    installation->SetRegistryValue(subkey, name, std::string(R"(C:\Program Files\Orvane 7\)") + subkey + "\\");
  }
  installation->SetRegistryValue("Help", "Help_File", R"(C:\Program Files\Orvane 7\Help\)");
  // The files the later update expects beside the demo's, as its first update left them.
  const fs::path trees = installation->PackageTrees();
  for (const std::string name : {"Tools/Noise.bin", "Tools/Data.bin"}) fs::copy_file(trees / "new" / name, app / name);

  const UpdaterRun first = Run({"Yes"});
  EXPECT_EQ(first.messages, std::vector<std::string>{kBackupQuestion}) << first.terminal;
  ExpectUpdated();
  EXPECT_EQ(Status(), kUpdated);
  EXPECT_FALSE(fs::exists(app / "QZUpdate.journal"));
  EXPECT_EQ(Report().substr(0, 13), "build=00391\r\n");
  fs::remove(app / "Orvane7.report.txt");

  const UpdaterRun later = Run({"Yes"}, Updater::kLaterTrees);
  EXPECT_EQ(later.messages, std::vector<std::string>{kBackupQuestion}) << later.terminal;
  EXPECT_EQ(Status(), "[Build]\r\nversion=392\r\n[Status]\r\nCurStat=3\r\n");
  EXPECT_FALSE(fs::exists(app / "QZUpdate.journal"));
  EXPECT_EQ(Report().substr(0, 13), "build=00392\r\n");
  EXPECT_EQ(ReadFile(app / "Readme.txt"), "Orvane 7, build 392\r\n");
}

// An earlier update was cut off (a crash, a power failure) after it had changed the main
// executable and added a file: the next run puts the originals back before it checks the
// installed build, and then completes the update, backing up the originals.
TEST_P(Scenario, AnUpdateCutOffIsFinishedByTheNextRun) {
  const std::string original = installed["Orvane7.exe"];
  WriteFile(app / "Orvane7.exe~old", original);
  WriteFile(app / "Orvane7.exe", "half-updated");
  WriteFile(app / "Added by the cut-off run.txt", "stray");
  WriteFile(app / "Readme.txt~new", "partial");
  WriteFile(app / "QZUpdate.journal",
            "original\tC:\\Program Files\\Orvane 7\\Orvane7.exe\r\n"
            "new\tC:\\Program Files\\Orvane 7\\Added by the cut-off run.txt\r\n"
            "original\tC:\\Program Files\\Orvane 7\\Readme.txt\r\n");

  const UpdaterRun run = Run({"Yes"});
  EXPECT_EQ(run.messages, std::vector<std::string>{kBackupQuestion}) << run.terminal;
  ExpectUpdated();
  EXPECT_EQ(Status(), kUpdated);
  EXPECT_TRUE(ReadFile(app / "Backup" / "Orvane7.exe") == original);
  for (const char* left : {"Orvane7.exe~old", "Added by the cut-off run.txt", "Readme.txt~new",
                           "QZUpdate.journal"}) {
    EXPECT_FALSE(fs::exists(app / left)) << left;
  }
}

// An update was cut off, and its original cannot be put back: a folder now stands at the
// destination. The next run changes and stages nothing, says so, and records -3 in the
// parameter file the cut-off run staged; the journal and the original stay. Once the
// folder is gone, the run after puts the original back and completes the update.
TEST_P(Scenario, AnUpdateThatCannotBePutBackStopsTheNextRunUntilItCan) {
  const std::string journal = "original\tC:\\Program Files\\Orvane 7\\Readme.txt\r\n";
  WriteFile(app / "Readme.txt~old", installed["Readme.txt"]);
  fs::remove(app / "Readme.txt");
  fs::create_directory(app / "Readme.txt");
  WriteFile(app / "QZUpdate.journal", journal);
  fs::create_directories(work);
  WriteFile(work / "QZUpdate.ini", "[Build]\r\nversion=391\r\n");

  const UpdaterRun stopped = Run({});
  EXPECT_EQ(stopped.exit_code, 0);
  EXPECT_EQ(stopped.messages,
            std::vector<std::string>{"Orvane Updater: An earlier update of Orvane was cut off, and its files could "
                                     "not all be put back. Nothing was changed. Close every program that uses "
                                     "Orvane's files and run this updater again."})
      << stopped.terminal;
  EXPECT_EQ(Status(), "[Build]\r\nversion=391\r\n[Status]\r\nCurStat=4\r\nErrorCode=-3\r\n");
  EXPECT_EQ(ReadFile(app / "QZUpdate.journal"), journal);
  EXPECT_EQ(ReadFile(app / "Readme.txt~old"), installed["Readme.txt"]);
  EXPECT_FALSE(fs::exists(work / "temp1.cab")) << "nothing is staged";

  fs::remove(app / "Readme.txt");
  const UpdaterRun run = Run({"No"});
  EXPECT_EQ(run.messages, std::vector<std::string>{kBackupQuestion}) << run.terminal;
  ExpectUpdated();
  EXPECT_EQ(Status(), kUpdated);
  EXPECT_FALSE(fs::exists(app / "QZUpdate.journal"));
  EXPECT_FALSE(fs::exists(app / "Readme.txt~old"));
}

// The same update run a second time: the installation already holds the package's build,
// so the run says so, records the success as a run that updates records it, and changes
// nothing (it starts no application either).
TEST_P(Scenario, TheSameUpdateRunTwiceSaysItIsUpToDate) {
  Run({"No"});
  ExpectUpdated();
  EXPECT_EQ(Report().substr(0, 13), "build=00391\r\n");
  fs::remove(app / "Orvane7.report.txt");
  installed = Tree(app);
  WriteFile(work / "QZUpdate.ini", "[Status]\r\nCurStat=4\r\nErrorCode=-2\r\n");

  const UpdaterRun again = Run({});
  EXPECT_EQ(again.messages, std::vector<std::string>{kAlreadyUpdated}) << again.terminal;
  EXPECT_EQ(Status(), kUpdated);
  EXPECT_EQ(Tree(work).size(), 1u) << "only the parameter file stays";
  ExpectUntouched();
}

// A run refused after a successful one (the application is running again) leaves no
// outcome of its own, and none of the earlier run's: the client, which reads the work
// folder's parameter file after each run, must not take the earlier success for this run's.
TEST_P(Scenario, ARefusalAfterASuccessfulRunLeavesNoSuccessToBeRead) {
  Run({"No"});
  EXPECT_EQ(Status(), kUpdated);
  EXPECT_EQ(Report().substr(0, 13), "build=00391\r\n");
  fs::remove(app / "Orvane7.report.txt");
  installed = Tree(app);

  installation->StartApplication();
  const UpdaterRun refused = Run({});
  installation->EndApplication();
  EXPECT_EQ(refused.messages, std::vector<std::string>{"Error: Please Quit Orvane before running this Updater"});
  EXPECT_FALSE(fs::exists(work / "QZUpdate.ini")) << "the earlier run's outcome is still there to be read";
  ExpectUntouched();
}

// A completed update whose journal stayed because an original it replaced would not go (a
// folder stands at its name here; a file another program holds open does the same): the
// update is complete, so the next run notes the leftover in RegLog.txt and keeps the
// success ("CurStat" "3"), never "Nothing was changed" or -3. The journal stays until the
// leftover goes: the same update is up to date meanwhile; another one cannot begin beside
// the journal, says so, and leaves no outcome. Once the leftover can go, the next update
// tidies it up and runs.
TEST_P(Scenario, ACompletedUpdateWhoseLeftoverCannotGoStaysComplete) {
  Run({"No"});
  ExpectUpdated();
  EXPECT_EQ(Report().substr(0, 13), "build=00391\r\n");
  fs::remove(app / "Orvane7.report.txt");
  const std::string journal = "original\tC:\\Program Files\\Orvane 7\\Readme.txt\r\ncommitted\r\n";
  WriteFile(app / "QZUpdate.journal", journal);
  fs::create_directory(app / "Readme.txt~old");
  WriteFile(app / "Readme.txt~old" / "in the way.txt", "in the way");
  installed = Tree(app);

  const UpdaterRun same = Run({});
  EXPECT_EQ(same.messages, std::vector<std::string>{kAlreadyUpdated}) << same.terminal;
  EXPECT_EQ(Status(), kUpdated);
  EXPECT_EQ(ReadFile(installation->temp() / "RegLog.txt"),
            "Cannot Remove Leftover File: C:\\Program Files\\Orvane 7\\Readme.txt~old\r\n");
  EXPECT_EQ(ReadFile(app / "QZUpdate.journal"), journal);
  ExpectUntouched();

  const UpdaterRun later = Run({}, Updater::kLaterTrees);
  EXPECT_EQ(later.messages,
            std::vector<std::string>{
                "Orvane Updater: An earlier update of Orvane is complete, but some of the files it replaced could "
                "not be removed yet (RegLog.txt in the temporary folder names them). This update was not started. "
                "Close every program that uses Orvane's files and run this updater again."})
      << later.terminal;
  EXPECT_FALSE(fs::exists(work / "QZUpdate.ini"));
  ExpectUntouched();

  fs::remove_all(app / "Readme.txt~old");
  const UpdaterRun tidied = Run({"No"}, Updater::kLaterTrees);
  EXPECT_EQ(tidied.messages, std::vector<std::string>{kBackupQuestion}) << tidied.terminal;
  EXPECT_EQ(Status(), "[Build]\r\nversion=392\r\n[Status]\r\nCurStat=3\r\n");
  EXPECT_FALSE(fs::exists(app / "QZUpdate.journal"));
  EXPECT_EQ(Report().substr(0, 13), "build=00392\r\n");
}

TEST_P(Scenario, TheApplicationIsStartedAgainWithThePackagesCommandLine) {
  // The package's parameter file: [General] Command=Orvane7.exe /fromupdate "two words".
  const UpdaterRun run = Run({"No"}, Updater::kRelaunchCommand);
  EXPECT_EQ(run.messages, std::vector<std::string>{kBackupQuestion}) << run.terminal;
  EXPECT_EQ(ReadFile(app / "Readme.txt"),
            ReadFile(fs::path(QZ_SOURCE_DIR) / "tests/scenarios/relaunch_command_package/Readme.txt"));
  EXPECT_EQ(ReportedArguments(Report()), (std::vector<std::string>{"/fromupdate", "two words"}));
}

// Backup copies that would meet, in a whole run with backups: the copy of Tools'
// "Docs\README.TXT" would take the place of Core's "Readme.txt", User's "Old\qzbackup.lst"
// that of the backup list, Help's "Log.txt" that of the update log. Each goes into a
// folder named after its section, its log line says where, and the list names every copy
// and folder for the next backed-up run to remove.
TEST_P(Scenario, BackupCopiesThatWouldMeetGoIntoTheirSectionsFolders) {
  const std::map<std::string, std::string> planted = {
      {"Tools/Docs/README.TXT", "the tools' readme"}, {"User/Old/qzbackup.lst", "a list of the user's"},
      {"Help/Log.txt", "the help's log"}};
  for (const auto& [name, content] : planted) {
    fs::create_directories((app / name).parent_path());
    WriteFile(app / name, content);
  }
  const UpdaterRun run = Run({"Yes"}, Updater::kBackupCollisions);
  EXPECT_EQ(run.exit_code, 0) << run.terminal;
  EXPECT_EQ(run.messages, std::vector<std::string>{kBackupQuestion}) << run.terminal;
  EXPECT_EQ(Status(), kUpdated);
  for (const auto& [name, content] : planted) EXPECT_FALSE(fs::exists(app / name)) << name;

  std::map<std::string, std::string> backups = Tree(app / "Backup");
  EXPECT_EQ(std::regex_replace(backups["Log.txt"], std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)"), "<time>"),
            "Build:391\r\n"
            "File:Readme.txt on <time>\r\n"
            "File:Docs\\README.TXT on <time> as Tools\\Docs\\README.TXT\r\n"
            "File:Old\\qzbackup.lst on <time> as User\\Old\\qzbackup.lst\r\n"
            "File:Log.txt on <time> as Help\\Log.txt\r\n");
  EXPECT_EQ(backups["QZBackup.lst"],
            "Readme.txt\r\nTools\\\r\nTools\\Docs\\\r\nTools\\Docs\\README.TXT\r\nUser\\\r\nUser\\Old\\\r\n"
            "User\\Old\\qzbackup.lst\r\nHelp\\\r\nHelp\\Log.txt\r\n");
  backups.erase("Log.txt");
  backups.erase("QZBackup.lst");
  EXPECT_EQ(backups, (std::map<std::string, std::string>{{"Readme.txt", installed["Readme.txt"]},
                                                         {"Tools/Docs/README.TXT", "the tools' readme"},
                                                         {"User/Old/qzbackup.lst", "a list of the user's"},
                                                         {"Help/Log.txt", "the help's log"}}));
}

TEST_P(Scenario, BackupsDeclined) {
  const UpdaterRun run = Run({"No"});
  EXPECT_EQ(run.messages, std::vector<std::string>{kBackupQuestion});
  ExpectUpdated();
  EXPECT_FALSE(fs::exists(app / "Backup"));
  EXPECT_EQ(Status(), kUpdated);
}

TEST_P(Scenario, ApplicationRunning) {
  installation->StartApplication();
  const UpdaterRun run = Run({});
  installation->EndApplication();
  EXPECT_EQ(run.messages, std::vector<std::string>{"Error: Please Quit Orvane before running this Updater"});
  EXPECT_FALSE(fs::exists(work)) << "something was staged";
  ExpectUntouched();
}

TEST_P(Scenario, UnknownBuild) {
  // The stand-in as it was built, without the installation's block and padding.
  fs::copy_file(installation->StandIn(), app / "Orvane7.exe", fs::copy_options::overwrite_existing);
  installed = Tree(app);
  EXPECT_EQ(Run({}).messages, std::vector<std::string>{"Orvane Error: Installation Data Error."});
  EXPECT_FALSE(fs::exists(work));
  ExpectUntouched();

  // With a block but another sum: a build the updater does not know.
  WriteFile(app / "Orvane7.exe", ReadFile(app / "Orvane7.exe") + "CMIFAKMJSPLSDSM|" + std::string(300, 'x'));
  installed = Tree(app);
  EXPECT_EQ(Run({}).messages, std::vector<std::string>{"Orvane Error: Unknown Orvane Version."});
  ExpectUntouched();
}

TEST_P(Scenario, MissingRegistryValues) {
  // Its 32-bit installer's User_Dir is gone; the one a 64-bit program left in the 64-bit
  // view of the machine's Software key is not the installation's, and is not read.
  installation->RemoveRegistryValue("User", "User_Dir");
  installation->SetRegistryValue("User", "User_Dir", R"(C:\Program Files\Orvane 7\User)",
                                 RegistryView::kSixtyFourBit);
  EXPECT_EQ(Run({}).messages,
            std::vector<std::string>{"Orvane Updater: The Orvane updater could not be initialized"});
  // The package was staged before the folders were looked up; a run that stops before
  // the update removes what it staged, all but the parameter file.
  EXPECT_TRUE(fs::exists(work / "QZUpdate.ini"));
  EXPECT_FALSE(fs::exists(work / "temp1.cab"));
  ExpectUntouched();
}

// A package whose "TotalFiles" is not above 0 (missing, read as -1, or 0) ends the run
// after the split, before any question: the parameter file stays as staged, with no
// [Status] for a client to read as an outcome, and the installation as it was. (The
// package check refuses any other value that differs from the sections' entries, so a
// negative one reaches an updater only as a missing one.)
TEST_P(Scenario, NoTotalFilesEndsTheRunWithoutAStatus) {
  for (const Updater updater : {Updater::kNoTotalFiles, Updater::kZeroTotalFiles}) {
    SCOPED_TRACE(updater == Updater::kNoTotalFiles ? "no TotalFiles" : "TotalFiles 0");
    EXPECT_EQ(Run({}, updater).messages,
              std::vector<std::string>{"Orvane Updater: There were no files in the update."});
    EXPECT_EQ(Status(), "[Build]\r\nversion=391\r\n");
    EXPECT_FALSE(fs::exists(work / "temp1.cab"));
    ExpectUntouched();
  }
}

TEST_P(Scenario, BackupFolderCannotBeMadeAndTheUserStops) {
  // The application folder derived from User_Dir does not exist: no backup folder can be
  // made in it.
  installation->SetRegistryValue("User", "User_Dir", R"(C:\Program Files\Orvane Gone\User)");
  EXPECT_EQ(Run({"Yes", "No"}).messages,
            (std::vector<std::string>{kBackupQuestion,
                                      "Orvane Updater: The backup folder could not be created. Do you "
                                      "want to continue without backup?"}));
  // The run ended before the worker: nothing was changed, and the staged files are gone
  // but for the parameter file.
  EXPECT_FALSE(fs::exists(work / "temp1.cab"));
  EXPECT_FALSE(fs::exists(work / "temp2.cab"));
  EXPECT_EQ(Status(), "[Build]\r\nversion=391\r\n");
  ExpectUntouched();
}

TEST_P(Scenario, AFailedEntryIsRecordedInTheStatus) {
  // A folder stands where a file is to be replaced: that entry cannot complete.
  const std::string readme = ReadFile(app / "Readme.txt");
  fs::remove(app / "Readme.txt");
  fs::create_directory(app / "Readme.txt");
  const UpdaterRun run = Run({"No"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(Status(), "[Build]\r\nversion=391\r\n[Status]\r\nCurStat=4\r\nErrorCode=-2\r\n");
  EXPECT_NE(ReadFile(installation->temp() / "RegLog.txt")
                .find("Error Updating File: C:\\Program Files\\Orvane 7\\Readme.txt\r\n"),
            std::string::npos);
  // All or nothing: the entries that completed were undone, the executable not stamped.
  fs::remove(app / "Readme.txt");
  WriteFile(app / "Readme.txt", readme);
  ExpectUntouched();
}

// A backed-up update fails and is undone; a read-only file of the installation left a
// read-only copy in the backup folder. The same update, with the cause of the failure
// gone, completes with backups on the next run: nothing the first run made stops it.
TEST_P(Scenario, AFailedBackedUpUpdateDoesNotStopTheNextOne) {
  const fs::path read_only = app / "Tools" / "Emboss.qzt";
  fs::permissions(read_only, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const fs::path settings = app / "User" / "Settings.ini";
  fs::remove(settings);
  fs::create_directory(settings);  // a folder where a file is to be replaced

  const UpdaterRun failed = Run({"Yes"});
  EXPECT_EQ(failed.exit_code, 0);
  EXPECT_EQ(Status(), "[Build]\r\nversion=391\r\n[Status]\r\nCurStat=4\r\nErrorCode=-2\r\n");
  EXPECT_EQ(ReadFile(app / "Backup" / "Emboss.qzt"), installed["Tools/Emboss.qzt"]);
  // The application the failed run started again has ended once its report is there.
  Report();
  fs::remove(app / "Orvane7.report.txt");

  fs::remove(settings);
  WriteFile(settings, installed["User/Settings.ini"]);
  const UpdaterRun run = Run({"Yes"});
  EXPECT_EQ(run.messages, std::vector<std::string>{kBackupQuestion}) << run.terminal;
  EXPECT_EQ(Status(), kUpdated);
  ExpectUpdated();
  EXPECT_EQ(ReadFile(app / "Backup" / "Emboss.qzt"), installed["Tools/Emboss.qzt"]);
  EXPECT_EQ(ReadFile(app / "Backup" / "Settings.ini"), installed["User/Settings.ini"]);
}

// The kernel's refusals of an ordinary user, which root never meets, on both builds: the
// posix backend's real permission failures (EACCES, EROFS) and Wine's alike.

// A section's folder without write permission (the Tools folder of an installation made by
// an administrator, say): its entry cannot set its original aside (access denied, 5, on
// both builds as on Windows), so the entry fails and every change is undone; "CurStat" "4",
// "ErrorCode" "-2", the file named in RegLog.txt, nothing left beside any destination, and
// no message (the walk's failures are for the outside client and the log).
TEST_P(Scenario, ASectionFolderWithoutWritePermissionFailsTheUpdateWhichIsUndone) {
  QZ_SKIP_WITH_REASON(test::WhyNotAnOrdinaryUser());
  const fs::path tools = app / "Tools";
  const auto writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(tools, writable, fs::perm_options::remove);
  const UpdaterRun run = Run({"No"});
  fs::permissions(tools, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.messages, std::vector<std::string>{kBackupQuestion}) << run.terminal;
  EXPECT_EQ(Status(), "[Build]\r\nversion=391\r\n[Status]\r\nCurStat=4\r\nErrorCode=-2\r\n");
  EXPECT_NE(ReadFile(installation->temp() / "RegLog.txt")
                .find("Error Updating File: C:\\Program Files\\Orvane 7\\Tools\\Emboss.qzt\r\n"),
            std::string::npos)
      << ReadFile(installation->temp() / "RegLog.txt");
  ExpectUntouched();
}

// The installation on a read-only mount (a medium or a share mounted so): nothing of it can
// change. The journal, the walk's first write, cannot be created (the write-protect error,
// 19, on both builds: the posix backend maps EROFS to it, as Wine does), so the walk stops
// before anything changes: "CurStat" "4", "ErrorCode" "-2", the journal named in
// RegLog.txt, no message, and the application started again as after any failed update.
// Natively the stand-in application is a host program, which the emulation starts by adding
// its run bit when it has none (an installed file carries none); a read-only mount keeps
// that bit as the medium was made, so the scenario gives it the bit first. Under Wine it is
// a Windows program, started through Wine whatever its bits.
TEST_P(Scenario, AnInstallationOnAReadOnlyMountIsLeftAsItWas) {
  QZ_SKIP_WITH_REASON(test::WhyReadOnlyMountsCannotBeMade());
  fs::permissions(app / "Orvane7.exe", fs::perms::owner_exec, fs::perm_options::add);
  installed = Tree(app);
  installation->mounted_read_only = app;
  const UpdaterRun run = Run({"No"});
  installation->mounted_read_only.clear();
  EXPECT_EQ(run.exit_code, 0) << run.terminal;
  EXPECT_EQ(run.messages, std::vector<std::string>{kBackupQuestion}) << run.terminal;
  EXPECT_EQ(Status(), "[Build]\r\nversion=391\r\n[Status]\r\nCurStat=4\r\nErrorCode=-2\r\n");
  EXPECT_EQ(ReadFile(installation->temp() / "RegLog.txt"),
            "Error Updating File: C:\\Program Files\\Orvane 7\\QZUpdate.journal\r\n");
  ExpectUntouched();
}

TEST_P(Scenario, ASecondUpdaterWaitsUntilTheFirstHasEnded) {
  // Two updaters started together: whichever takes the application's start-up mutex first
  // holds it from its first step to its end, and the other gets it only then. By that time
  // the first has started the application again, which takes the same mutex while it
  // starts: the other finds either the application running (and, refused, leaves no
  // outcome: the first one's is not its own), or the executable already updated (and says
  // so, recording the success). Either way it changes nothing. (No scripted answers: the
  // question gets No.)
  std::unique_ptr<Installation> second = MakeInstallation(GetParam(), installation->prefix);
  installation->Start({});
  second->Start({});
  const UpdaterRun runs[2] = {installation->Wait(), second->Wait()};
  // Which one got there first may differ from run to run: keep the messages in a fixed order.
  std::vector<UpdaterRun> ordered = {runs[0], runs[1]};
  std::sort(ordered.begin(), ordered.end(),
            [](const UpdaterRun& a, const UpdaterRun& b) { return a.messages < b.messages; });
  KeepMessages(ordered[0]);
  KeepMessages(ordered[1]);
  const int updater = runs[0].messages == std::vector<std::string>{kBackupQuestion} ? 0 : 1;
  EXPECT_EQ(runs[updater].messages, std::vector<std::string>{kBackupQuestion});
  const std::vector<std::string>& other = runs[1 - updater].messages;
  ASSERT_EQ(other.size(), 1u) << "both updaters ran at once";
  const bool refused = other[0] == "Error: Please Quit Orvane before running this Updater";
  EXPECT_TRUE(refused || other[0] == kAlreadyUpdated) << other[0];
  ExpectUpdated();
  if (refused) {
    EXPECT_FALSE(fs::exists(work / "QZUpdate.ini"));
  } else {
    EXPECT_EQ(Status(), kUpdated);
  }
}

// Another program of the user changes the work folder while the updater waits at its
// question. Only the embedded package may reach the installation: the update fails,
// changes nothing and touches nothing outside.
void Scenario::RunSwappingAtTheQuestion(const std::function<void()>& swap) {
  const fs::path outside = installation->prefix / "drive_c" / "outside.txt";
  WriteFile(outside, "outside");
  ASSERT_TRUE(installation->StartHeldAtQuestion({"No"}));
  swap();
  installation->ReleaseAnswers();
  const UpdaterRun run = installation->Wait();
  KeepMessages(run);
  EXPECT_EQ(run.messages, std::vector<std::string>{kBackupQuestion}) << run.terminal;
  ExpectUntouched();
  EXPECT_EQ(ReadFile(outside), "outside");
  EXPECT_EQ(Status(), "[Build]\r\nversion=391\r\n[Status]\r\nCurStat=4\r\nErrorCode=-2\r\n");
}

TEST_P(Scenario, AChunkSwappedAtTheQuestionNeverReachesTheInstallation) {
  RunSwappingAtTheQuestion([&] { WriteFile(work / "temp3.cab", "not the embedded readme"); });
}

TEST_P(Scenario, AManifestSwappedAtTheQuestionNeverReachesTheInstallation) {
  // Its one entry, harmless in form, would put another chunk's bytes into Readme.txt.
  RunSwappingAtTheQuestion([&] {
    WriteFile(work / "temp1.cab",
              "[General]\r\nTotalFiles=1\r\n[Core]\r\nNumFiles=1\r\n"
              "File1CAB=temp5.cab\r\nFile1Dest=Readme.txt\r\nFile1Flag=2\r\n");
  });
}

// Links planted at names the updater makes (a staged chunk, the parameter file, a
// destination's partial file) aim its writes outside the installation. Each is replaced,
// never written through, and the update completes. These are host links, the posix
// backend's concern: Wine hides them from a Windows program (its DeleteFile removes what a
// host link names), where Windows' own links are removed as links.
TEST_P(NativeScenario, LinksPlantedAtTheUpdatersNamesAreNeverFollowed) {
  const fs::path drive_c = installation->prefix / "drive_c";
  const std::string planted[] = {"work/temp3.cab", "work/QZUpdate.ini", "app/Readme.txt~new"};
  fs::create_directories(work);
  for (const std::string& name : planted) {
    const fs::path victim = drive_c / ("victim of " + name.substr(name.find('/') + 1));
    WriteFile(victim, "victim");
    const fs::path link = (name.rfind("work/", 0) == 0 ? work : app) / name.substr(name.find('/') + 1);
    fs::create_symlink(victim, link);
  }
  const UpdaterRun run = Run({"No"});
  for (const std::string& name : planted) {
    EXPECT_EQ(ReadFile(drive_c / ("victim of " + name.substr(name.find('/') + 1))), "victim") << name;
  }
  EXPECT_EQ(run.messages, std::vector<std::string>{kBackupQuestion}) << run.terminal;
  // The staged files were made anew in the links' places. The link beside Readme.txt is
  // not the updater's to remove: the update is undone around it, and it stays.
  EXPECT_EQ(Status(), "[Build]\r\nversion=391\r\n[Status]\r\nCurStat=4\r\nErrorCode=-2\r\n");
  EXPECT_TRUE(ReadFile(app / "Readme.txt") == installed["Readme.txt"]);
  EXPECT_TRUE(fs::is_symlink(app / "Readme.txt~new"));
  EXPECT_NE(ReadFile(installation->temp() / "RegLog.txt")
                .find("Error Updating File: C:\\Program Files\\Orvane 7\\Readme.txt~new\r\n"),
            std::string::npos);

  // Once it is gone, the update goes through (the application started again has ended
  // once it reports).
  Report();
  fs::remove(app / "Orvane7.report.txt");
  fs::remove(app / "Readme.txt~new");
  Run({"No"});
  ExpectUpdated();
  EXPECT_EQ(Status(), kUpdated);
}

const std::string kJournalDamaged =
    "Orvane Updater: The record of an earlier update of Orvane (QZUpdate.journal in the Orvane folder) is damaged "
    "or names files outside Orvane's folders. Nothing was changed. Ask your administrator or Orvane support to "
    "check the Orvane folder before this updater runs again.";
const std::string kStoppedByTheJournal = "[Build]\r\nversion=391\r\n[Status]\r\nCurStat=4\r\nErrorCode=-4\r\n";

// A journal is read as the damaged or planted file it may be: one that names a file
// outside the installation's folders stops the run before anything changes (undoing it
// could only move files no update touched), and stays for a person to look at.
TEST_P(Scenario, ADamagedJournalStopsTheRunAndChangesNothing) {
  const fs::path outside = installation->prefix / "drive_c" / "outside.txt";
  const std::pair<const char*, std::string> cases[] = {
      {"a file outside the installation", "new\tC:\\outside.txt\r\n"},
      {"a way out of the installation", "original\tC:\\Program Files\\Orvane 7\\..\\..\\outside.txt\r\n"},
      {"a line no update writes", "original\tC:\\Program Files\\Orvane 7\\Readme.txt\r\nremove all\r\n"},
  };
  fs::create_directories(work);
  for (const auto& [name, journal] : cases) {
    SCOPED_TRACE(name);
    WriteFile(outside, "outside");
    WriteFile(app.parent_path().parent_path() / "outside.txt~old", "outside's other");
    WriteFile(app / "QZUpdate.journal", journal);
    WriteFile(work / "QZUpdate.ini", "[Build]\r\nversion=391\r\n");

    const UpdaterRun run = Run({});
    EXPECT_EQ(run.messages, std::vector<std::string>{kJournalDamaged}) << run.terminal;
    EXPECT_EQ(Status(), kStoppedByTheJournal);
    EXPECT_EQ(ReadFile(outside), "outside");
    EXPECT_EQ(ReadFile(app / "QZUpdate.journal"), journal);
    fs::remove(app / "QZUpdate.journal");
    ExpectUntouched();
  }
}

// Links and other names at the folders and files the updater owns, each aimed at a victim
// outside the installation, which must keep its bytes. Host links, so the native build's
// alone (see above); Windows' reparse points get the same refusal from the same checks.
TEST_P(NativeScenario, TheUpdatersFoldersAndFilesAreNeverReachedThroughALink) {
  const fs::path victims = installation->prefix / "drive_c" / "victims";
  const std::map<std::string, std::string> victim_files = {{"Orvane7.exe", "victim's exe"}, {"keep.txt", "keep"}};
  const auto make_victims = [&] {
    fs::remove_all(victims);
    fs::create_directories(victims);
    for (const auto& [name, content] : victim_files) WriteFile(victims / name, content);
  };

  // The work folder: staging through it and the cleaning after would write and delete
  // the victims. The run stops as one that cannot stage.
  make_victims();
  fs::remove_all(work);
  fs::create_directories(work.parent_path());
  fs::create_directory_symlink(victims, work);
  UpdaterRun run = Run({"No"});
  EXPECT_EQ(run.messages, std::vector<std::string>{}) << run.terminal;
  EXPECT_EQ(Tree(victims), victim_files);
  ExpectUntouched();
  fs::remove(work);

  // The backup folder: a folder that cannot be made, so the user may go on without backups.
  make_victims();
  fs::create_directory_symlink(victims, app / "Backup");
  run = Run({"Yes", "Yes"});
  EXPECT_EQ(run.messages, (std::vector<std::string>{kBackupQuestion,
                                                    "Orvane Updater: The backup folder could not be created. Do you "
                                                    "want to continue without backup?"}))
      << run.terminal;
  EXPECT_EQ(Tree(victims), victim_files);
  ExpectUpdated();
  EXPECT_EQ(Status(), kUpdated);
  // The application started again has let go of its names once it reports: the next run
  // must not find it running.
  EXPECT_EQ(Report().substr(0, 13), "build=00391\r\n");

  // The journal as a link to a journal elsewhere, and as a pipe, which a read would wait
  // on for ever: neither is one the updater wrote.
  const fs::path journal = app / "QZUpdate.journal";
  WriteFile(victims / "QZUpdate.journal", "new\tC:\\Program Files\\Orvane 7\\Readme.txt\r\n");
  fs::create_symlink(victims / "QZUpdate.journal", journal);
  run = Run({});
  EXPECT_EQ(run.messages, std::vector<std::string>{kJournalDamaged}) << run.terminal;
  EXPECT_EQ(Status(), kStoppedByTheJournal);
  EXPECT_TRUE(fs::exists(victims / "QZUpdate.journal"));
  fs::remove(journal);
  ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0);
  run = Run({});
  EXPECT_EQ(run.messages, std::vector<std::string>{kJournalDamaged}) << run.terminal;
  fs::remove(journal);
  ExpectUpdated();
}

// The main executable is changed where it stands (the blanking, the stamping). A file with
// another name (an installation copied as hard links) becomes a file of its own first:
// the other name keeps the old bytes. The parameter file put back as a link while the
// question waits is left alone: [Status] is never written through it.
TEST_P(NativeScenario, TheMainExecutableAndTheParameterFileAreChangedOnlyUnderTheirOwnName) {
  const fs::path other_name = installation->prefix / "drive_c" / "Orvane7 copy.exe";
  fs::create_hard_link(app / "Orvane7.exe", other_name);
  const fs::path victim = installation->prefix / "drive_c" / "victim.ini";
  WriteFile(victim, "victim");
  ASSERT_TRUE(installation->StartHeldAtQuestion({"No"}));
  fs::remove(work / "QZUpdate.ini");
  fs::create_symlink(victim, work / "QZUpdate.ini");
  installation->ReleaseAnswers();
  const UpdaterRun run = installation->Wait();
  KeepMessages(run);
  EXPECT_EQ(run.messages, std::vector<std::string>{kBackupQuestion}) << run.terminal;
  ExpectUpdated();
  EXPECT_TRUE(ReadFile(other_name) == installed["Orvane7.exe"]) << "the other name changed with the installation's";
  EXPECT_EQ(ReadFile(victim), "victim");
  EXPECT_TRUE(fs::is_symlink(work / "QZUpdate.ini"));
}

// The Windows build as a user gets it: signed, downloaded into a folder that anyone may
// write, and started from another such folder, both holding DLLs planted under the names of
// the system libraries that are not known DLLs (lz32.dll, comctl32.dll), where Windows would
// look for them first. Wine prefers its own copies unless told to take such files as native
// DLLs first ("n,b"), as Windows does. None is loaded (each one leaves a mark beside itself
// when it is), and the signed updater completes the update.
TEST_P(WindowsScenario, ASignedUpdaterStartedFromADownloadFolderLoadsNoLibraryPlantedThere) {
  // Folders of drive C:, not the prefix's "Downloads", which Wine links to the host's home.
  const fs::path downloaded = installation->prefix / "drive_c" / "Downloaded";
  const fs::path current = installation->prefix / "drive_c" / "Current";
  const fs::path signing = installation->prefix / "signing";
  for (const fs::path& folder : {downloaded, current, signing}) fs::create_directories(folder);
  const fs::path updater = downloaded / "QZUpdate.exe";
  fs::copy_file(installation->DemoUpdater(), updater);

  // A throw-away code-signing certificate in a password-protected PKCS#12 file; the password
  // reaches the tool in its environment.
  const std::string in_signing = "cd '" + signing.string() + "' && ";
  ASSERT_EQ(std::system((in_signing + "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=QZ Scenario Signer' "
                                      "-addext extendedKeyUsage=codeSigning -keyout key.pem -out cert.pem 2>/dev/null && "
                                      "QZ_SIGN_PASSWORD=scenario openssl pkcs12 -export -inkey key.pem -in cert.pem "
                                      "-out signer.p12 -passout env:QZ_SIGN_PASSWORD")
                            .c_str()),
            0);
  ASSERT_EQ(std::system(("QZ_SIGN_PASSWORD=scenario '" + std::string(QZ_SOURCE_DIR) + "/tools/sign-updater' --pkcs12 '" +
                         (signing / "signer.p12").string() + "' --ca-file '" + (signing / "cert.pem").string() + "' '" +
                         updater.string() + "'")
                            .c_str()),
            0);
  EXPECT_EQ(std::system(("osslsigncode verify -in '" + updater.string() + "' -CAfile '" +
                         (signing / "cert.pem").string() + "' >/dev/null 2>&1")
                            .c_str()),
            0)
      << "the updater's copy carries no signature that verifies";

  const fs::path planted = fs::path(QZ_WINDOWS_BUILD_DIR) / "tests" / "scenarios" / "planted";
  const fs::path control = installation->prefix / "drive_c" / "Control";
  fs::create_directories(control);
  for (const fs::path& folder : {downloaded, current, control}) {
    for (const char* library : {"lz32.dll", "comctl32.dll"}) fs::copy_file(planted / library, folder / library);
  }
  const std::string native_first = "WINEDLLOVERRIDES=lz32,comctl32=n,b;mscoree,mshtml=";
  const auto marks = [](const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".loaded") found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  // A program that imports the two libraries, started beside them, loads them.
  fs::copy_file(planted / "qz_planted_importer.exe", control / "importer.exe");
  StartedProgram importer = StartProgram({"wine", (control / "importer.exe").string()},
                                         {"WINEPREFIX=" + installation->prefix.string(), "WINEDEBUG=-all", native_first},
                                         "", std::chrono::seconds(60), InputEnd::kClosed, control.string());
  EXPECT_EQ(WaitForProgram(importer).exit_code, 0);
  EXPECT_EQ(marks(control), (std::vector<std::string>{"COMCTL32.dll.loaded", "LZ32.dll.loaded"}))
      << "the planted libraries are not loaded where they are planted: the updater's run below proves nothing";

  const UpdaterRun run = installation->RunCopy(updater, {"Yes"}, current, {native_first});
  EXPECT_EQ(run.messages, std::vector<std::string>{kBackupQuestion}) << run.terminal;
  EXPECT_EQ(marks(downloaded), std::vector<std::string>{}) << "a library planted beside the updater was loaded";
  EXPECT_EQ(marks(current), std::vector<std::string>{}) << "a library planted in the current folder was loaded";
  EXPECT_EQ(Status(), kUpdated);
  ExpectUpdated();
  EXPECT_EQ(Report().substr(0, 13), "build=00391\r\n");
}

// Another program of the user rewrites the staged parameter file's command line while the
// updater waits at its question: the application is still started with the arguments the
// package embedded, never with the injected ones.
TEST_P(Scenario, TheApplicationIsStartedWithTheEmbeddedCommandLineWhateverTheStagedFileSays) {
  ASSERT_TRUE(installation->StartHeldAtQuestion({"No"}, Updater::kRelaunchCommand));
  const std::string staged = ReadFile(work / "QZUpdate.ini");
  const std::string command = "Command=Orvane7.exe /fromupdate \"two words\"";
  ASSERT_NE(staged.find(command), std::string::npos) << staged;
  std::string rewritten = staged;
  rewritten.replace(rewritten.find(command), command.size(), "Command=Orvane7.exe /injected \"by another\"");
  WriteFile(work / "QZUpdate.ini", rewritten);
  installation->ReleaseAnswers();
  const UpdaterRun run = installation->Wait();
  KeepMessages(run);
  EXPECT_EQ(run.messages, std::vector<std::string>{kBackupQuestion}) << run.terminal;
  EXPECT_EQ(ReadFile(app / "Readme.txt"),
            ReadFile(fs::path(QZ_SOURCE_DIR) / "tests/scenarios/relaunch_command_package/Readme.txt"));
  EXPECT_EQ(ReportedArguments(Report()), (std::vector<std::string>{"/fromupdate", "two words"}));
}

// Unattended runs ("/quiet"), as a deployment tool starts them: nothing is shown and
// nothing asked, each message is a line of RegLog.txt, and the exit code is the outcome.
class QuietScenario : public Scenario {
 protected:
  // A run with these switches, and what it added to RegLog.txt.
  UpdaterRun RunQuietly(const std::vector<std::string>& switches, std::string& logged) {
    const fs::path log = installation->temp() / "RegLog.txt";
    const std::size_t before = ReadFile(log).size();
    installation->arguments = switches;
    UpdaterRun run = Run({});
    installation->arguments.clear();
    logged = ReadFile(log).substr(before);
    // Nothing waited for an answer: the run ended by itself, and showed no box.
    EXPECT_NE(run.exit_code, -1) << "the run did not end by itself\n" << run.terminal;
    EXPECT_EQ(run.messages, std::vector<std::string>{}) << run.terminal;
    return run;
  }
};

const std::string kQuietLine = "Unattended: ";

// "/quiet /backup" updates with backups, ends with 0 and logs the question it answered;
// run again ("-QUIET", in any letter case), the installation is up to date: 0 again.
TEST_P(QuietScenario, AnUnattendedUpdateEndsWithZero) {
  std::string logged;
  const UpdaterRun run = RunQuietly({"/quiet", "/Backup"}, logged);
  EXPECT_EQ(run.exit_code, 0) << run.terminal;
  EXPECT_EQ(logged, kQuietLine + kBackupQuestion + " [Yes]\r\n");
  ExpectUpdated();
  EXPECT_EQ(Status(), kUpdated);
  EXPECT_EQ(ReadFile(app / "Backup" / "Readme.txt"), installed["Readme.txt"]);
  EXPECT_EQ(Report().substr(0, 13), "build=00391\r\n");
  fs::remove(app / "Orvane7.report.txt");

  const UpdaterRun again = RunQuietly({"-QUIET"}, logged);
  EXPECT_EQ(again.exit_code, 0) << again.terminal;
  EXPECT_EQ(logged, kQuietLine + kAlreadyUpdated + "\r\n");
  EXPECT_EQ(Status(), kUpdated);
}

// Without "/backup" the backup question is answered No. An entry that fails (a folder
// stands where a file is to be replaced) undoes the update: exit code 14.
TEST_P(QuietScenario, AFailedUnattendedUpdateIsUndoneAndSaysSo) {
  const std::string readme = ReadFile(app / "Readme.txt");
  fs::remove(app / "Readme.txt");
  fs::create_directory(app / "Readme.txt");
  std::string logged;
  const UpdaterRun run = RunQuietly({"/quiet"}, logged);
  EXPECT_EQ(run.exit_code, 14) << run.terminal;
  EXPECT_EQ(logged, kQuietLine + kBackupQuestion + " [No]\r\n"
                    "Error Updating File: C:\\Program Files\\Orvane 7\\Readme.txt\r\n");
  EXPECT_EQ(Status(), "[Build]\r\nversion=391\r\n[Status]\r\nCurStat=4\r\nErrorCode=-2\r\n");
  EXPECT_FALSE(fs::exists(app / "Backup"));
  Report();  // the application started again has ended once it reports
  fs::remove(app / "Orvane7.report.txt");
  fs::remove(app / "Readme.txt");
  WriteFile(app / "Readme.txt", readme);
  ExpectUntouched();
}

// Each refusal has its exit code and its line, and changes nothing: the application
// running (10), a damaged journal (16), a build the updater does not know (11).
TEST_P(QuietScenario, EachRefusalHasItsExitCodeAndLine) {
  std::string logged;
  installation->StartApplication();
  const UpdaterRun running = RunQuietly({"/quiet"}, logged);
  installation->EndApplication();
  EXPECT_EQ(running.exit_code, 10) << running.terminal;
  EXPECT_EQ(logged, kQuietLine + "Error: Please Quit Orvane before running this Updater\r\n");
  fs::remove(app / "Orvane7.report.txt");
  ExpectUntouched();

  const std::string journal = "new\tC:\\outside.txt\r\n";
  WriteFile(app / "QZUpdate.journal", journal);
  fs::create_directories(work);
  WriteFile(work / "QZUpdate.ini", "[Build]\r\nversion=391\r\n");
  installed = Tree(app);
  const UpdaterRun damaged = RunQuietly({"/quiet"}, logged);
  EXPECT_EQ(damaged.exit_code, 16) << damaged.terminal;
  EXPECT_EQ(logged, kQuietLine + kJournalDamaged + "\r\n");
  EXPECT_EQ(Status(), "[Build]\r\nversion=391\r\n[Status]\r\nCurStat=4\r\nErrorCode=-4\r\n");
  ExpectUntouched();
  fs::remove(app / "QZUpdate.journal");

  WriteFile(app / "Orvane7.exe", ReadFile(app / "Orvane7.exe") + "another build");
  installed = Tree(app);
  const UpdaterRun unknown = RunQuietly({"/quiet", "/backup"}, logged);
  EXPECT_EQ(unknown.exit_code, 11) << unknown.terminal;
  EXPECT_EQ(logged, kQuietLine + "Orvane Error: Unknown Orvane Version.\r\n");
  EXPECT_FALSE(fs::exists(work / "QZUpdate.ini"));
  ExpectUntouched();
}

// A volume that fills up during the walk (the arming test updater fails every copy with
// 112, the disk full, so the first backup copy fails): the update is undone, and the
// unattended run ends with 13, its lines in RegLog.txt.
TEST_P(QuietScenario, AVolumeThatFillsUpEndsWithItsOwnCode) {
  const fs::path updater = installation->build / (GetParam() == Build::kNative ? "qzupdate_faults" : "QZUpdateFaults.exe");
  const fs::path log = installation->temp() / "RegLog.txt";
  installation->arguments = {"/quiet", "/backup"};
  const UpdaterRun run = installation->RunCopy(updater, {}, {}, {"QZ_FAULT=copy:1:always:112"});
  installation->arguments.clear();
  KeepMessages(run);
  EXPECT_EQ(run.exit_code, 13) << run.terminal;
  EXPECT_EQ(run.messages, std::vector<std::string>{}) << run.terminal;
  const std::string logged = ReadFile(log);
  EXPECT_EQ(logged.rfind(kQuietLine + kBackupQuestion + " [Yes]\r\nError Updating File: ", 0), 0u) << logged;
  const std::string last = kQuietLine +
                           "Orvane Updater: There is not enough free disk space for the update. Nothing was changed.\r\n";
  EXPECT_TRUE(logged.size() > last.size() && logged.substr(logged.size() - last.size()) == last) << logged;
  EXPECT_EQ(Status(), "[Build]\r\nversion=391\r\n[Status]\r\nCurStat=4\r\nErrorCode=-112\r\n");
  Report();  // the application started again has ended once it reports
  fs::remove(app / "Orvane7.report.txt");
  std::map<std::string, std::string> now = Tree(app);
  for (const auto& [name, content] : installed) EXPECT_TRUE(now[name] == content) << name << " changed";
}

// The stamping's failures, each the last change of an update that every entry completed:
// the update is undone, the warning names the failure, and [Status] carries its code. The
// arming updater fails the one call: the demo update, backups declined, makes 49 opens and
// 74 writes, of which the stamping's are the 48th and the 73rd. A change of the run that
// moves them fails here with another code or warning: count again with QZ_FAULT_COUNTS.
TEST_P(Scenario, AStampingThatFailsIsUndoneAndRecordedWithItsCode) {
  const fs::path updater = installation->build / (GetParam() == Build::kNative ? "qzupdate_faults" : "QZUpdateFaults.exe");
  const struct {
    const char* fault;
    const char* warning;
    const char* error_code;
  } cases[] = {
      // the main executable, there but not opened: the stamping is not done
      {"QZ_FAULT=open:48:once:2", "Orvane Registration Error: Installation Error BUILDNUMBER 116:5", "-1"},
      // the build record not written
      {"QZ_FAULT=write:73:once:1117", "Orvane Registration Error: Installation Error BUILDNUMBER 198:5", "-198"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const UpdaterRun run = installation->RunCopy(updater, {"No"}, {}, {c.fault});
    KeepMessages(run);
    EXPECT_EQ(run.messages, (std::vector<std::string>{kBackupQuestion, c.warning})) << run.terminal;
    EXPECT_EQ(Status(), std::string("[Build]\r\nversion=391\r\n[Status]\r\nCurStat=4\r\nErrorCode=") + c.error_code +
                            "\r\n");
    Report();  // the application started again has ended once it reports
    fs::remove(app / "Orvane7.report.txt");
    ExpectUntouched();
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, Scenario, ::testing::Values(Build::kNative, Build::kWindows), BuildName);
INSTANTIATE_TEST_SUITE_P(Builds, NativeScenario, ::testing::Values(Build::kNative), BuildName);
INSTANTIATE_TEST_SUITE_P(Builds, WindowsScenario, ::testing::Values(Build::kWindows), BuildName);
INSTANTIATE_TEST_SUITE_P(Builds, QuietScenario, ::testing::Values(Build::kNative, Build::kWindows), BuildName);

}  // namespace
}  // namespace qz::scenario
