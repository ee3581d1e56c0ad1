/*
 * Builds and drives the demo installation for the scenarios, in two forms behind one interface:
 * MakeInstallation picks the native form (updater started directly, answers typed on its standard
 * input, registry values edited in the prefix's system.reg text) or the Windows form (everything
 * run through wine, answers clicked by the UI driver, registry changed with Wine's reg tool). Each
 * form keeps the process it last started in started_, so every Start, StartHeldAtQuestion or
 * RunCopy must be followed by Wait. The base class's StartApplication and EndApplication talk to
 * the installed application only through a ready file and an end file in drive_c.
 */
#include "installations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace qz::scenario {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Single quotes keep spaces in paths as one word for the shell that std::system starts.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

void RunOrFail(const std::string& command) {
  // As a fatal assertion in a helper, a failure returns from this function only; the scenario's
  // SetUp checks Make with ASSERT_NO_FATAL_FAILURE to stop there.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A host path as Windows programs under Wine name it (drive Z: is the host's root).
std::string WinePath(const fs::path& path) {
  // For example "/tmp/p/record.txt" becomes "Z:\tmp\p\record.txt"; relative paths are made
  // absolute first.
  std::string text = "Z:" + fs::absolute(path).string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

// The backup question, the first that the demo updater asks once its package is staged.
const std::string kQuestionText = "Do you want to backup your existing Orvane?";

// The demo installation's registry key, below HKEY_LOCAL_MACHINE, in each view of the
// machine's Software key. The installer is a 32-bit program, whose values a 64-bit system
// keeps in the 32-bit view: Software\Wow6432Node of the 64-bit view and of system.reg.
std::string ProductKey(RegistryView view) {
  return view == RegistryView::kThirtyTwoBit ? R"(Software\Wow6432Node\Tormel\Orvane 7\)"
                                             : R"(Software\Tormel\Orvane 7\)";
}

// The native build: the prefix is laid out and its registry written here, the updater
// runs directly and answers on its terminal.
class NativeInstallation : public Installation {
 public:
  void Make() override {
    RunOrFail(Quoted(std::string(QZ_SOURCE_DIR) + "/tools/make-demo-installation") + " " +
              Quoted(prefix.string()) + " " + Quoted(build.string()));
  }

  UpdaterRun Run(const std::vector<std::string>& answers, Updater updater) override {
    Start(answers, updater);
    return Wait();
  }

  void Start(const std::vector<std::string>& answers) override { Start(answers, Updater::kDemo); }

  UpdaterRun Wait() override {
    UpdaterRun run = WaitForProgram(started_);
    run.messages = MessageLines(run.terminal);
    return run;
  }

  bool StartHeldAtQuestion(const std::vector<std::string>& answers, Updater updater) override {
    held_answers_ = Input(answers);
    // The input stays open (InputEnd::kOpen) and nothing is sent yet, so the updater blocks at its
    // first question; the held answers go out only in ReleaseAnswers, which then closes the input.
    started_ = StartProgram(WithArguments(UpdaterProgram(updater)), Environment(), "", std::chrono::seconds(90),
                            InputEnd::kOpen, "", mounted_read_only.string());
    // True only once the question's text appears on the updater's terminal.
    return WaitForOutput(started_, kQuestionText);
  }

  void ReleaseAnswers() override { SendInputAndClose(started_, held_answers_); }

  void SetRegistryValue(const std::string& subkey, const std::string& name, const std::string& value,
                        RegistryView view) override {
    // Any earlier line for this name goes first, so the section never holds the name twice.
    RemoveRegistryValue(subkey, name, view);
    std::string registry = ReadAll(prefix / "system.reg");
    // system.reg writes key names with doubled backslashes, so "Software\Tormel\Orvane 7\User" is
    // looked up as "[Software\\Tormel\\Orvane 7\\User]".
    const std::string section = "[" + Escaped(ProductKey(view) + subkey) + "]";
    std::size_t at = registry.find(section);
    std::string line = "\"" + name + "\"=\"" + Escaped(value) + "\"\n";
    if (at == std::string::npos) {
      // A section the file lacks is appended at its end, with the value as its only line.
      registry += "\n" + section + " 1700000000\n" + line;
    } else {
      // The value goes right after the section's header line, so it becomes the section's first
      // value.
      registry.insert(registry.find('\n', at) + 1, line);
    }
    std::ofstream(prefix / "system.reg", std::ios::binary | std::ios::trunc) << registry;
  }

  void RemoveRegistryValue(const std::string& subkey, const std::string& name, RegistryView view) override {
    std::string registry = ReadAll(prefix / "system.reg");
    const std::size_t section = registry.find("[" + Escaped(ProductKey(view) + subkey) + "]");
    if (section == std::string::npos) return;
    // The search starts at the section's header; with no such line the file is left unwritten.
    const std::size_t line = registry.find("\"" + name + "\"=", section);
    if (line == std::string::npos) return;
    // Removes the line together with its newline.
    registry.erase(line, registry.find('\n', line) + 1 - line);
    std::ofstream(prefix / "system.reg", std::ios::binary | std::ios::trunc) << registry;
  }

  fs::path DemoUpdater() const override { return QZ_UPDATER; }

  UpdaterRun RunCopy(const fs::path& program, const std::vector<std::string>& answers,
                     const fs::path& current_folder, const std::vector<std::string>& environment) override {
    // The extra "NAME=value" entries follow the prefix variable, so they add to the run's
    // environment.
    std::vector<std::string> variables = Environment();
    variables.insert(variables.end(), environment.begin(), environment.end());
    started_ = StartProgram(WithArguments(program.string()), variables, Input(answers), std::chrono::seconds(90),
                            InputEnd::kClosed, current_folder.string(), mounted_read_only.string());
    return Wait();
  }

  fs::path StandIn() const override { return QZ_STANDIN; }

 protected:
  std::vector<std::string> ApplicationCommand(const std::vector<std::string>& arguments) override {
    // The installed file carries no run bit, as on Windows: add it to start it by hand.
    fs::permissions(app() / "Orvane7.exe", fs::perms::owner_exec, fs::perm_options::add);
    std::vector<std::string> command = {(app() / "Orvane7.exe").string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
  }

  // The native updater's emulation takes its prefix from WINEPREFIX, like Wine.
  std::vector<std::string> Environment() const override { return {"WINEPREFIX=" + prefix.string()}; }

 private:
  // The native updater with each package.
  static std::string UpdaterProgram(Updater updater) {
    // kDemo leaves the switch and gets the default updater below, as any value not listed would.
    switch (updater) {
      case Updater::kNoTotalFiles:
        return QZ_NO_TOTAL_UPDATER;
      case Updater::kZeroTotalFiles:
        return QZ_ZERO_TOTAL_UPDATER;
      case Updater::kRelaunchCommand:
        return QZ_RELAUNCH_COMMAND_UPDATER;
      case Updater::kBackupCollisions:
        return QZ_BACKUP_COLLISIONS_UPDATER;
      case Updater::kTrees:
        return QZ_TREE_UPDATER;
      case Updater::kLaterTrees:
        return QZ_LATER_TREE_UPDATER;
      case Updater::kDemo:
        break;
    }
    return QZ_UPDATER;
  }

  static std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
      // For example C:\A"B becomes C:\\A\"B, as system.reg stores strings.
      if (c == '\\' || c == '"') out += '\\';
      out += c;
    }
    return out;
  }

  // The terminal's answers: a line each.
  static std::string Input(const std::vector<std::string>& answers) {
    std::string input;
    // Only "Yes" types y; every other answer types n, so {"Yes", "No"} gives "y\nn\n".
    for (const std::string& answer : answers) input += (answer == "Yes" ? "y" : "n") + std::string("\n");
    return input;
  }

  void Start(const std::vector<std::string>& answers, Updater updater) {
    // The input is closed after the answers, so a question past the last answer reads the end of
    // input.
    started_ = StartProgram(WithArguments(UpdaterProgram(updater)), Environment(), Input(answers),
                            std::chrono::seconds(90), InputEnd::kClosed, "", mounted_read_only.string());
  }

  std::vector<std::string> WithArguments(const std::string& program) const {
    std::vector<std::string> argv = {program};
    // The installation's arguments member follows the program's path, as for every updater start.
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
  }

  // Set by each start and read by Wait; a Wait with no start before it has nothing valid to
  // collect.
  StartedProgram started_;
  std::string held_answers_;
};

// The Windows build under Wine: a real Wine prefix with the values imported by Wine's
// registry tool, the updater run by the UI driver, which clicks the answers and records
// every message box.
class WindowsInstallation : public Installation {
 public:
  void Make() override {
    RunOrFail(Quoted(std::string(QZ_SOURCE_DIR) + "/tools/make-demo-installation") + " --wine " +
              Quoted(prefix.string()) + " " + Quoted(build.string()));
    // Tests have no display: Wine's null driver gives windows that exist and can be
    // found and clicked, and shows nothing.
    Wine({"reg", "add", R"(HKCU\Software\Wine\Drivers)", "/v", "Graphics", "/d", "null", "/f"});
    // Waits until the prefix's wineserver has ended, so the driver setting is in place before the
    // first run.
    RunOrFail("WINEPREFIX=" + Quoted(prefix.string()) + " wineserver -w");
  }

  UpdaterRun Run(const std::vector<std::string>& answers, Updater updater) override {
    Start(answers, updater);
    return Wait();
  }

  void Start(const std::vector<std::string>& answers) override { Start(answers, Updater::kDemo); }

  bool StartHeldAtQuestion(const std::vector<std::string>& answers, Updater updater) override {
    // The file exists while the driver holds its answers; ReleaseAnswers removes it to let them
    // go.
    std::ofstream(HoldFile()) << "hold";
    Start(answers, updater, HoldFile());
    // Polls the driver's record every 50 ms, for at most 90 seconds, for the question's text.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream record(record_);
      const std::string recorded((std::istreambuf_iterator<char>(record)), std::istreambuf_iterator<char>());
      if (recorded.find(kQuestionText) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void ReleaseAnswers() override { fs::remove(HoldFile()); }

  UpdaterRun Wait() override {
    UpdaterRun run = WaitForProgram(started_);
    std::ifstream record(record_);
    std::string line;
    while (std::getline(record, line)) run.messages.push_back(line);
    return run;
  }

  void SetRegistryValue(const std::string& subkey, const std::string& name, const std::string& value,
                        RegistryView view) override {
    // "/f" overwrites an existing value without asking.
    Wine({"reg", "add", "HKLM\\" + ProductKey(view) + subkey, "/v", name, "/d", value, "/f"});
  }

  void RemoveRegistryValue(const std::string& subkey, const std::string& name, RegistryView view) override {
    Wine({"reg", "delete", "HKLM\\" + ProductKey(view) + subkey, "/v", name, "/f"});
  }

  fs::path DemoUpdater() const override { return UpdaterProgram(Updater::kDemo); }

  UpdaterRun RunCopy(const fs::path& program, const std::vector<std::string>& answers,
                     const fs::path& current_folder, const std::vector<std::string>& environment) override {
    // No hold file here: the copy's answers are clicked as soon as they are asked.
    StartDriver(program, answers, {}, environment, current_folder, arguments);
    return Wait();
  }

  fs::path StandIn() const override { return build / "tools" / "standin" / "orvane7_standin.exe"; }

 protected:
  std::vector<std::string> ApplicationCommand(const std::vector<std::string>& arguments) override {
    // The application is a Windows program, so wine starts it whatever its file's bits.
    std::vector<std::string> command = {"wine", (app() / "Orvane7.exe").string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
  }

  std::vector<std::string> Environment() const override {
    // WINEDEBUG=-all keeps Wine's debug output out of the terminal text; the empty override for
    // mscoree and mshtml disables those DLLs.
    return {"WINEPREFIX=" + prefix.string(), "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
  }

 private:
  void Wine(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "wine");
    StartedProgram program = StartProgram(arguments, Environment(), "", std::chrono::seconds(60));
    const UpdaterRun run = WaitForProgram(program);
    // The tool's terminal output is shown when it fails; the failure ends this helper only.
    ASSERT_EQ(run.exit_code, 0) << run.terminal;
  }

  // The Windows build's updater with each package, in its build folder.
  fs::path UpdaterProgram(Updater updater) const {
    switch (updater) {
      case Updater::kNoTotalFiles:
        return build / "tests/scenarios/qzupdate_no_total.exe";
      case Updater::kZeroTotalFiles:
        return build / "tests/scenarios/qzupdate_zero_total.exe";
      case Updater::kRelaunchCommand:
        return build / "tests/scenarios/qzupdate_relaunch_command.exe";
      case Updater::kBackupCollisions:
        return build / "tests/scenarios/qzupdate_backup_collisions.exe";
      case Updater::kTrees:
        return build / "tests/scenarios/qzupdate_tree.exe";
      case Updater::kLaterTrees:
        return build / "tests/scenarios/qzupdate_later_tree.exe";
      case Updater::kDemo:
        break;
    }
    return build / "QZUpdate.exe";
  }

  fs::path HoldFile() const { return prefix / "drive_c" / "hold-answers"; }

  void Start(const std::vector<std::string>& answers, Updater updater, const fs::path& hold = {}) {
    // An empty hold means the driver answers at once.
    StartDriver(UpdaterProgram(updater), answers, hold, {}, {}, arguments);
  }

  // The UI driver running `program`, from the driver's current folder, which the program
  // inherits.
  void StartDriver(const fs::path& program, const std::vector<std::string>& answers, const fs::path& hold,
                   const std::vector<std::string>& environment, const fs::path& current_folder,
                   const std::vector<std::string>& program_arguments = {}) {
    std::string list;
    // For example {"Yes", "No"} becomes "Yes,No"; with no answers the option is left out.
    for (const std::string& answer : answers) list += (list.empty() ? "" : ",") + answer;
    // Shared by every WindowsInstallation of the process, so two that share a prefix (the scenario
    // with two updaters started together) write driver-record-1.txt and driver-record-2.txt and
    // never read each other's record.
    static int runs = 0;  // one record per run, also for two installations on one prefix
    record_ = prefix / ("driver-record-" + std::to_string(++runs) + ".txt");
    std::vector<std::string> argv = {"wine", (build / "tools/uidriver/qzuidriver.exe").string(),
                                     "--record", WinePath(record_), "--timeout", "80"};
    if (!list.empty()) {
      argv.push_back("--answers");
      argv.push_back(list);
    }
    if (!hold.empty()) {
      argv.push_back("--hold-while");
      argv.push_back(WinePath(hold));
    }
    // Separates the driver's own options from the program it starts and that program's arguments.
    argv.push_back("--");
    argv.push_back(WinePath(program));
    argv.insert(argv.end(), program_arguments.begin(), program_arguments.end());
    std::vector<std::string> variables = Environment();
    variables.insert(variables.end(), environment.begin(), environment.end());
    started_ = StartProgram(argv, variables, "", std::chrono::seconds(90), InputEnd::kClosed,
                            current_folder.string(), mounted_read_only.string());
  }

  StartedProgram started_;
  fs::path record_;
};

// Where the application is told, by Windows path, to say it is up and when to end.
const std::string kReadyFile = "ready.txt";
const std::string kEndFile = "end.txt";

}  // namespace

Installation::~Installation() {
  // application_ has a pid of 0 or more only once StartApplication has started it; ending it here
  // keeps a scenario that stopped early from leaving it running.
  if (application_.pid >= 0) EndApplication();
}

void Installation::StartApplication() {
  const fs::path drive_c = prefix / "drive_c";
  // Stale files go first: an old ready file would pass the wait at once, and an old end file would
  // end the application as soon as it starts.
  fs::remove(drive_c / kReadyFile);
  fs::remove(drive_c / kEndFile);
  const std::vector<std::string> orders = {"--run-until", "C:\\" + kEndFile, "--ready", "C:\\" + kReadyFile};
  application_ = StartProgram(ApplicationCommand(orders), Environment(), "");
  ASSERT_TRUE(WaitForFile(drive_c / kReadyFile, 60s)) << "the application did not come up";
}

void Installation::EndApplication() {
  // Writing the end file is the signal; the wait below then collects the application's exit code.
  std::ofstream(prefix / "drive_c" / kEndFile) << "end\r\n";
  const UpdaterRun ended = WaitForProgram(application_);
  EXPECT_EQ(ended.exit_code, 0) << "the application did not end as told\n" << ended.terminal;
}

bool WaitForFile(const fs::path& path, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The deadline is checked only after a miss, so a file that is already there returns true even
  // when the limit is 0.
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Polls every 20 ms.
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

fs::path Installation::temp() const {
  const char* user = std::getenv("USER");
  // The user's folder follows USER, and "root" when USER is unset or empty.
  return prefix / "drive_c" / "users" / (user != nullptr && *user != '\0' ? user : "root") / "Temp";
}

fs::path Installation::UpdatedMainExecutable() const { return build / "demo" / "Orvane7.updated.exe"; }

fs::path Installation::PackageTrees() const { return build / "tests" / "scenarios" / "tree_package_trees"; }

bool WindowsBuildAvailable() {
  // An empty QZ_WINDOWS_BUILD_DIR means no Windows build was configured; one configured but
  // lacking QZUpdate.exe counts as missing too.
  return std::string(QZ_WINDOWS_BUILD_DIR).size() > 0 &&
         fs::exists(fs::path(QZ_WINDOWS_BUILD_DIR) / "QZUpdate.exe");
}

std::unique_ptr<Installation> MakeInstallation(Build build, const fs::path& prefix) {
  // Only build and prefix are set here; the caller still calls Make, and two installations may
  // share one prefix.
  std::unique_ptr<Installation> installation;
  if (build == Build::kNative) {
    installation = std::make_unique<NativeInstallation>();
    installation->build = QZ_BUILD_DIR;
  } else {
    installation = std::make_unique<WindowsInstallation>();
    installation->build = QZ_WINDOWS_BUILD_DIR;
  }
  installation->prefix = prefix;
  return installation;
}

}  // namespace qz::scenario
