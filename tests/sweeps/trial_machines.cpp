#include "trial_machines.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "updater_process.h"

namespace qz::sweep {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using scenario::StartProgram;
using scenario::UpdaterRun;
using scenario::WaitForProgram;

namespace {

constexpr char kYes[] = "Yes";
constexpr std::chrono::seconds kRunLimit(90);
constexpr auto kPollInterval = 10ms;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

void RunOrThrow(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// The live processes that run a program file from inside `folder` (the application the
// update started again, natively).
std::vector<pid_t> ProgramsRunningFrom(const fs::path& folder) {
  const std::string inside = folder.string() + "/";
  std::vector<pid_t> pids;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const fs::path program = fs::read_symlink(entry.path() / "exe", error);
    if (!error && program.string().rfind(inside, 0) == 0) pids.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return pids;
}

// Waits until a process that is not this one's child has ended. The process is watched
// through a descriptor of its own rather than by scanning every process again and again,
// which with many trials at once cost more processor time than the trials themselves.
void WaitUntilEnded(pid_t pid) {
  const int watch = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (watch < 0) {
    while (kill(pid, 0) == 0) std::this_thread::sleep_for(kPollInterval);
    return;
  }
  pollfd ended{.fd = watch, .events = POLLIN, .revents = 0};
  while (poll(&ended, 1, -1) < 0 && errno == EINTR) {
  }
  close(watch);
}

class NativeMachine : public TrialMachine {
 public:
  NativeMachine(const fs::path& source, const fs::path& build, const fs::path& work)
      : build_(build), template_(work / "template-prefix") {
    fs::remove_all(template_);
    RunOrThrow(Quoted((source / "tools" / "make-demo-installation").string()) + " " + Quoted(template_.string()) +
               " " + Quoted(build.string()));
  }

  fs::path build() const override { return build_; }

  void MakeInstallation(const fs::path& prefix) override {
    fs::create_directories(prefix.parent_path());
    fs::copy(template_, prefix, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }

  RunOutcome Run(const fs::path& prefix, const RunRequest& request) override {
    std::vector<std::string> environment = {"WINEPREFIX=" + prefix.string()};
    if (!request.fault.empty()) environment.push_back("QZ_FAULT=" + request.fault);
    if (request.counts) environment.push_back("QZ_FAULT_COUNTS=" + request.counts->string());
    if (request.power_log) environment.push_back("QZ_POWER_LOG=" + request.power_log->string());
    const fs::path updater = build_ / (request.updater == Updater::kArming ? "qzupdate_faults" : "qzupdate");
    scenario::StartedProgram program = StartProgram({updater.string()}, environment, "y\n", kRunLimit);
    const UpdaterRun run = WaitForProgram(program);
    // The application the update started again reads its file and writes its report:
    // the checks and the next run wait until it has ended.
    const fs::path real_prefix = fs::canonical(prefix);
    for (std::vector<pid_t> running = ProgramsRunningFrom(real_prefix); !running.empty();
         running = ProgramsRunningFrom(real_prefix)) {
      for (const pid_t pid : running) WaitUntilEnded(pid);
    }
    return {run.exit_code, run.terminal};
  }

 private:
  fs::path build_;
  fs::path template_;
};

// A host path as Windows programs under Wine name it (drive Z: is the host's root).
std::string WinePath(const fs::path& path) {
  std::string text = "Z:" + fs::absolute(path).string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

class WindowsMachine : public TrialMachine {
 public:
  WindowsMachine(const fs::path& source, const fs::path& build) : source_(source), build_(build) {
    if (!fs::exists(build / "QZUpdateFaults.exe")) {
      throw std::runtime_error("no " + (build / "QZUpdateFaults.exe").string() + ": build the Windows build first");
    }
  }

  fs::path build() const override { return build_; }

  void MakeInstallation(const fs::path& prefix) override {
    fs::create_directories(prefix.parent_path());
    RunOrThrow(Quoted((source_ / "tools" / "make-demo-installation").string()) + " --wine " +
               Quoted(prefix.string()) + " " + Quoted(build_.string()) + " >/dev/null");
    // Wine's null display driver: windows exist and can be clicked, nothing is shown. Wine's
    // registry tool now and then fails on a busy machine without a word while the prefix's
    // server settles after the installation's import: it is given three tries.
    for (int attempt = 1;; ++attempt) {
      try {
        Wine(prefix, {"reg", "add", R"(HKCU\Software\Wine\Drivers)", "/v", "Graphics", "/d", "null", "/f"});
        break;
      } catch (const std::runtime_error&) {
        if (attempt == 3) throw;
      }
      WaitForWine(prefix);
    }
    WaitForWine(prefix);
  }

  RunOutcome Run(const fs::path& prefix, const RunRequest& request) override {
    std::vector<std::string> environment = Environment(prefix);
    if (!request.fault.empty()) environment.push_back("QZ_FAULT=" + request.fault);
    if (request.counts) environment.push_back("QZ_FAULT_COUNTS=" + WinePath(*request.counts));
    const fs::path updater = build_ / (request.updater == Updater::kArming ? "QZUpdateFaults.exe" : "QZUpdate.exe");
    static std::atomic<int> runs{0};
    const fs::path record = prefix / ("driver-record-" + std::to_string(++runs) + ".txt");
    const std::vector<std::string> argv = {"wine", (build_ / "tools/uidriver/qzuidriver.exe").string(),
                                           "--record", WinePath(record), "--timeout", "80",
                                           "--answers", kYes, "--", WinePath(updater)};
    scenario::StartedProgram program = StartProgram(argv, environment, "", kRunLimit);
    const UpdaterRun run = WaitForProgram(program);
    WaitForWine(prefix);  // the application started again, and Wine's own processes
    return {run.exit_code, run.terminal};
  }

 private:
  static std::vector<std::string> Environment(const fs::path& prefix) {
    return {"WINEPREFIX=" + prefix.string(), "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
  }

  static void Wine(const fs::path& prefix, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "wine");
    scenario::StartedProgram program = StartProgram(arguments, Environment(prefix), "", 60s);
    const UpdaterRun run = WaitForProgram(program);
    if (run.exit_code != 0) {
      throw std::runtime_error("wine " + arguments.at(1) + " failed (exit code " + std::to_string(run.exit_code) +
                               "): " + run.terminal);
    }
  }

  static void WaitForWine(const fs::path& prefix) {
    RunOrThrow("WINEPREFIX=" + Quoted(prefix.string()) + " wineserver -w");
  }

  fs::path source_;
  fs::path build_;
};

}  // namespace

std::unique_ptr<TrialMachine> MakeNativeMachine(const fs::path& source, const fs::path& build, const fs::path& work) {
  return std::make_unique<NativeMachine>(source, build, work);
}

std::unique_ptr<TrialMachine> MakeWindowsMachine(const fs::path& source, const fs::path& build) {
  return std::make_unique<WindowsMachine>(source, build);
}

}  // namespace qz::sweep
