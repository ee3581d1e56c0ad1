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

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

void RunOrFail(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A host path as Windows programs under Wine name it (drive Z: is the host's root).
std::string WinePath(const fs::path& path) {
  std::string text = "Z:" + fs::absolute(path).string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

// The demo installation's registry key, below HKEY_LOCAL_MACHINE.
const std::string kProductKey = R"(Software\Tormel\Orvane 7\)";

// The native build: the prefix is laid out and its registry written here, the updater
// runs directly and answers on its terminal.
class NativeInstallation : public Installation {
 public:
  void Make() override {
    RunOrFail(Quoted(std::string(QZ_SOURCE_DIR) + "/tools/make-demo-installation") + " " +
              Quoted(prefix.string()) + " " + Quoted(build.string()));
  }

  UpdaterRun Run(const std::vector<std::string>& answers, bool no_total_package) override {
    Start(answers, no_total_package);
    return Wait();
  }

  void Start(const std::vector<std::string>& answers) override { Start(answers, false); }

  UpdaterRun Wait() override {
    UpdaterRun run = WaitForProgram(started_);
    run.messages = MessageLines(run.terminal);
    return run;
  }

  void SetRegistryValue(const std::string& subkey, const std::string& name,
                        const std::string& value) override {
    RemoveRegistryValue(subkey, name);
    std::string registry = ReadAll(prefix / "system.reg");
    const std::string section = "[" + Escaped(kProductKey + subkey) + "]";
    std::size_t at = registry.find(section);
    std::string line = "\"" + name + "\"=\"" + Escaped(value) + "\"\n";
    if (at == std::string::npos) {
      registry += "\n" + section + " 1700000000\n" + line;
    } else {
      registry.insert(registry.find('\n', at) + 1, line);
    }
    std::ofstream(prefix / "system.reg", std::ios::binary | std::ios::trunc) << registry;
  }

  void RemoveRegistryValue(const std::string& subkey, const std::string& name) override {
    std::string registry = ReadAll(prefix / "system.reg");
    const std::size_t section = registry.find("[" + Escaped(kProductKey + subkey) + "]");
    if (section == std::string::npos) return;
    const std::size_t line = registry.find("\"" + name + "\"=", section);
    if (line == std::string::npos) return;
    registry.erase(line, registry.find('\n', line) + 1 - line);
    std::ofstream(prefix / "system.reg", std::ios::binary | std::ios::trunc) << registry;
  }

  void StartApplication(int milliseconds) override {
    // The installed file carries no run bit, as on Windows: add it to start it by hand.
    fs::permissions(app() / "Orvane7.exe", fs::perms::owner_exec, fs::perm_options::add);
    const fs::path ready = prefix / "drive_c" / "ready.txt";
    StartedProgram application = StartProgram(
        {(app() / "Orvane7.exe").string(), "--run-for", std::to_string(milliseconds), "--ready",
         "C:\\ready.txt"},
        {"WINEPREFIX=" + prefix.string()}, "");
    close(application.output);  // not collected: it ends by itself
    WaitUntilExists(ready);
  }

  fs::path StandIn() const override { return QZ_STANDIN; }

 private:
  static std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '\\' || c == '"') out += '\\';
      out += c;
    }
    return out;
  }

  void Start(const std::vector<std::string>& answers, bool no_total_package) {
    std::string input;
    for (const std::string& answer : answers) input += (answer == "Yes" ? "y" : "n") + std::string("\n");
    started_ = StartProgram({no_total_package ? QZ_NO_TOTAL_UPDATER : QZ_UPDATER},
                            {"WINEPREFIX=" + prefix.string()}, input);
  }

  static void WaitUntilExists(const fs::path& path) {
    for (int i = 0; i < 200 && !fs::exists(path); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::exists(path)) << "the application did not come up";
  }

  StartedProgram started_;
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
    RunOrFail("WINEPREFIX=" + Quoted(prefix.string()) + " wineserver -w");
  }

  UpdaterRun Run(const std::vector<std::string>& answers, bool no_total_package) override {
    Start(answers, no_total_package);
    return Wait();
  }

  void Start(const std::vector<std::string>& answers) override { Start(answers, false); }

  UpdaterRun Wait() override {
    UpdaterRun run = WaitForProgram(started_);
    std::ifstream record(record_);
    std::string line;
    while (std::getline(record, line)) run.messages.push_back(line);
    return run;
  }

  void SetRegistryValue(const std::string& subkey, const std::string& name,
                        const std::string& value) override {
    Wine({"reg", "add", "HKLM\\" + kProductKey + subkey, "/v", name, "/d", value, "/f"});
  }

  void RemoveRegistryValue(const std::string& subkey, const std::string& name) override {
    Wine({"reg", "delete", "HKLM\\" + kProductKey + subkey, "/v", name, "/f"});
  }

  void StartApplication(int milliseconds) override {
    const fs::path ready = prefix / "drive_c" / "ready.txt";
    StartedProgram application =
        StartProgram({"wine", (app() / "Orvane7.exe").string(), "--run-for",
                      std::to_string(milliseconds), "--ready", "C:\\ready.txt"},
                     Environment(), "");
    close(application.output);
    for (int i = 0; i < 400 && !fs::exists(ready); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::exists(ready)) << "the application did not come up";
  }

  fs::path StandIn() const override { return build / "tools" / "standin" / "orvane7_standin.exe"; }

 private:
  std::vector<std::string> Environment() const {
    return {"WINEPREFIX=" + prefix.string(), "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
  }

  void Wine(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "wine");
    StartedProgram program = StartProgram(arguments, Environment(), "", std::chrono::seconds(60));
    const UpdaterRun run = WaitForProgram(program);
    ASSERT_EQ(run.exit_code, 0) << run.terminal;
  }

  void Start(const std::vector<std::string>& answers, bool no_total_package) {
    std::string list;
    for (const std::string& answer : answers) list += (list.empty() ? "" : ",") + answer;
    static int runs = 0;  // one record per run, also for two installations on one prefix
    record_ = prefix / ("driver-record-" + std::to_string(++runs) + ".txt");
    const fs::path updater = build / (no_total_package ? "tests/scenarios/qzupdate_no_total.exe" : "QZUpdate.exe");
    std::vector<std::string> argv = {"wine", (build / "tools/uidriver/qzuidriver.exe").string(),
                                     "--record", WinePath(record_), "--timeout", "80"};
    if (!list.empty()) {
      argv.push_back("--answers");
      argv.push_back(list);
    }
    argv.push_back("--");
    argv.push_back(WinePath(updater));
    started_ = StartProgram(argv, Environment(), "");
  }

  StartedProgram started_;
  fs::path record_;
};

}  // namespace

fs::path Installation::temp() const {
  const char* user = std::getenv("USER");
  return prefix / "drive_c" / "users" / (user != nullptr && *user != '\0' ? user : "root") / "Temp";
}

fs::path Installation::UpdatedMainExecutable() const { return build / "demo" / "Orvane7.updated.exe"; }

bool WindowsBuildAvailable() {
  return std::string(QZ_WINDOWS_BUILD_DIR).size() > 0 &&
         fs::exists(fs::path(QZ_WINDOWS_BUILD_DIR) / "QZUpdate.exe");
}

std::unique_ptr<Installation> MakeInstallation(Build build, const fs::path& prefix) {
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
