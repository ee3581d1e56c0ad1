// fault_sweep: whole runs of the arming updater on fresh demo installations, one fault per
// run, and the checks of installation_checks.h on what each run leaves behind.
//
//   fault_sweep [--windows] [--sample K] [--operations NAME,...] [--modes fail,crash]
//               [--error CODE] [--jobs J] [--work FOLDER] [--keep]
//
// First a counting run (QZ_FAULT_COUNTS) learns how many calls of each operation a typical
// update with backups makes. Then, for each operation and each call N (or K calls spread
// from the first to the last with --sample):
//   fail   arms "<operation>:N:once:<error>" (112, disk full, unless --error), runs, and
//          checks that the installation is consistent;
//   crash  arms "<operation>:N:crash:0", runs (the process ends at that call), runs the
//          product again as a user would, and checks that the update is then complete.
// --windows runs the Windows build (QZUpdateFaults.exe, QZUpdate.exe) under Wine instead,
// a real Wine prefix per trial: slow, so give it a --sample. --keep keeps the prefixes of
// the trials that did not hold, under the work folder. The exit code is 0 when every trial
// held, 1 when one did not, 2 when the sweep itself could not run.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "demo_expectations.h"
#include "installation_checks.h"
#include "platform/fault_injection.h"
#include "trial_machines.h"

namespace qz::sweep {
namespace {

namespace fs = std::filesystem;
namespace pf = qz::platform;

enum class TrialMode { kFail, kCrash };

struct Options {
  bool windows = false;
  std::optional<std::uint32_t> sample;
  std::vector<pf::FaultOperation> operations{pf::kFaultOperations.begin(), pf::kFaultOperations.end()};
  std::vector<TrialMode> modes{TrialMode::kFail, TrialMode::kCrash};
  std::uint32_t error = pf::kErrorDiskFull;
  unsigned jobs = 0;  // 0: the default of the build
  fs::path work;
  bool keep = false;
};

struct Trial {
  TrialMode mode;
  pf::FaultOperation operation;
  std::uint32_t nth;
  std::vector<CheckFailure> failures;
};

const char* ModeName(TrialMode mode) { return mode == TrialMode::kFail ? "fail" : "crash"; }

std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
  return parts;
}

std::uint32_t Number(const std::string& text) {
  std::size_t used = 0;
  const unsigned long value = std::stoul(text, &used);
  if (used != text.size()) throw std::invalid_argument("not a number: " + text);
  return static_cast<std::uint32_t>(value);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  options.work = fs::path(QZ_BUILD_DIR) / "fault-sweep";
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(option + " needs a value");
      return argv[++i];
    };
    if (option == "--windows") {
      options.windows = true;
    } else if (option == "--sample") {
      options.sample = Number(value());
      if (*options.sample == 0) throw std::invalid_argument("--sample needs at least 1");
    } else if (option == "--operations") {
      options.operations.clear();
      for (const std::string& name : SplitAtCommas(value())) {
        const std::optional<pf::FaultOperation> operation = pf::FaultOperationNamed(name);
        if (!operation) throw std::invalid_argument("no operation named \"" + name + "\"");
        options.operations.push_back(*operation);
      }
    } else if (option == "--modes") {
      options.modes.clear();
      for (const std::string& name : SplitAtCommas(value())) {
        if (name != "fail" && name != "crash") throw std::invalid_argument("no mode named \"" + name + "\"");
        options.modes.push_back(name == "fail" ? TrialMode::kFail : TrialMode::kCrash);
      }
    } else if (option == "--error") {
      options.error = Number(value());
    } else if (option == "--jobs") {
      options.jobs = Number(value());
    } else if (option == "--work") {
      options.work = value();
    } else if (option == "--keep") {
      options.keep = true;
    } else {
      throw std::invalid_argument("unknown option " + option);
    }
  }
  if (options.jobs == 0) options.jobs = options.windows ? 1 : 4;
  return options;
}

// The calls to fault: all of them, or `sample` spread evenly from the first to the last.
std::vector<std::uint32_t> CallsToFault(std::uint32_t count, std::optional<std::uint32_t> sample) {
  std::vector<std::uint32_t> calls;
  if (!sample || *sample >= count) {
    for (std::uint32_t n = 1; n <= count; ++n) calls.push_back(n);
    return calls;
  }
  if (*sample == 1) return {1};
  for (std::uint32_t i = 0; i < *sample; ++i) {
    calls.push_back(1 + static_cast<std::uint32_t>((static_cast<std::uint64_t>(i) * (count - 1) + (*sample - 1) / 2) /
                                                   (*sample - 1)));
  }
  calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
  return calls;
}

std::map<pf::FaultOperation, std::uint32_t> ReadCounts(const fs::path& file) {
  std::map<pf::FaultOperation, std::uint32_t> counts;
  std::stringstream in(ReadWholeFile(file));
  for (std::string line; std::getline(in, line);) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::optional<pf::FaultOperation> operation = pf::FaultOperationNamed(line.substr(0, equals));
    if (operation) counts[*operation] = Number(line.substr(equals + 1));
  }
  return counts;
}

class Sweep {
 public:
  Sweep(const Options& options, TrialMachine& machine, const DemoExpectations& demo)
      : options_(options), machine_(machine), demo_(demo) {}

  // The counting run: an update without a fault, which must itself hold.
  std::map<pf::FaultOperation, std::uint32_t> CountCalls() {
    const fs::path prefix = options_.work / "counting";
    fs::remove_all(prefix);
    machine_.MakeInstallation(prefix);
    const fs::path counts_file = options_.work / "counts.txt";
    fs::remove(counts_file);
    const RunOutcome run = machine_.Run(prefix, {.updater = Updater::kArming, .fault = "", .counts = counts_file});
    const std::vector<CheckFailure> failures = CheckInstallation(demo_, prefix, Expected::kComplete);
    if (run.exit_code != 0 || !failures.empty() || !fs::exists(counts_file)) {
      std::ostringstream why;
      why << "the counting run did not complete the update (exit code " << run.exit_code << ")";
      for (const CheckFailure& failure : failures) why << "\n  " << failure.check << ": " << failure.detail;
      why << "\n" << run.terminal;
      throw std::runtime_error(why.str());
    }
    fs::remove_all(prefix);
    return ReadCounts(counts_file);
  }

  std::vector<Trial> RunTrials(const std::map<pf::FaultOperation, std::uint32_t>& counts) {
    std::vector<Trial> trials;
    for (const TrialMode mode : options_.modes) {
      for (const pf::FaultOperation operation : options_.operations) {
        const auto count = counts.find(operation);
        for (const std::uint32_t n : CallsToFault(count == counts.end() ? 0 : count->second, options_.sample)) {
          trials.push_back({mode, operation, n, {}});
        }
      }
    }
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    auto worker = [&] {
      for (std::size_t i = next++; i < trials.size(); i = next++) {
        RunTrial(trials[i], i);
        std::lock_guard<std::mutex> lock(progress_mutex_);
        std::cerr << "\rtrials: " << ++done << " of " << trials.size() << (done == trials.size() ? "\n" : "")
                  << std::flush;
      }
    };
    std::vector<std::thread> workers;
    for (unsigned j = 1; j < options_.jobs; ++j) workers.emplace_back(worker);
    worker();
    for (std::thread& thread : workers) thread.join();
    return trials;
  }

 private:
  void RunTrial(Trial& trial, std::size_t index) {
    const fs::path prefix = options_.work / ("trial-" + std::to_string(index) + "-" + ModeName(trial.mode) + "-" +
                                             SafeName(trial.operation) + "-" + std::to_string(trial.nth));
    try {
      fs::remove_all(prefix);
      machine_.MakeInstallation(prefix);
      const pf::Fault fault{.operation = trial.operation,
                            .nth = trial.nth,
                            .mode = trial.mode == TrialMode::kFail ? pf::FaultMode::kOnce : pf::FaultMode::kCrash,
                            .error = trial.mode == TrialMode::kFail ? options_.error : 0};
      const RunOutcome first = machine_.Run(prefix, {.updater = Updater::kArming, .fault = pf::FaultText(fault), .counts = {}});
      if (trial.mode == TrialMode::kFail) {
        trial.failures = CheckInstallation(demo_, prefix, Expected::kConsistent);
      } else {
        if (first.exit_code != pf::kFaultCrashExitCode) {
          trial.failures.push_back({"crash reached", "the run ended with exit code " + std::to_string(first.exit_code)});
        }
        machine_.Run(prefix, {.updater = Updater::kProduct, .fault = "", .counts = {}});
        const std::vector<CheckFailure> after = CheckInstallation(demo_, prefix, Expected::kComplete);
        trial.failures.insert(trial.failures.end(), after.begin(), after.end());
      }
    } catch (const std::exception& error) {
      trial.failures.push_back({"sweep", error.what()});
    }
    if (!(options_.keep && !trial.failures.empty())) fs::remove_all(prefix);
  }

  static std::string SafeName(pf::FaultOperation operation) {
    std::string name(pf::FaultOperationName(operation));
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
  }

  const Options& options_;
  TrialMachine& machine_;
  const DemoExpectations& demo_;
  std::mutex progress_mutex_;
};

// Per mode and operation: trials run and held, then each trial that did not hold with the
// checks it failed.
void Report(const Options& options, const std::vector<Trial>& trials, std::ostream& out) {
  for (const TrialMode mode : options.modes) {
    out << "== " << ModeName(mode)
        << (mode == TrialMode::kFail ? " once at call N (error " + std::to_string(options.error) + ")"
                                     : std::string(" at call N, then the updater run again"))
        << " ==\n";
    for (const pf::FaultOperation operation : options.operations) {
      std::size_t run = 0;
      std::size_t held = 0;
      std::ostringstream failed;
      for (const Trial& trial : trials) {
        if (trial.mode != mode || trial.operation != operation) continue;
        ++run;
        if (trial.failures.empty()) {
          ++held;
          continue;
        }
        failed << "    N=" << trial.nth << ":";
        std::map<std::string, std::vector<std::string>> by_check;
        for (const CheckFailure& failure : trial.failures) by_check[failure.check].push_back(failure.detail);
        const char* separator = " ";
        for (const auto& [check, details] : by_check) {
          failed << separator << check << " (" << details.front();
          if (details.size() > 1) failed << "; " << details.size() - 1 << " more";
          failed << ")";
          separator = "; ";
        }
        failed << "\n";
      }
      out << "  " << pf::FaultOperationName(operation) << ": " << run << " trials, " << held << " held\n"
          << failed.str();
    }
  }
}

int Main(int argc, char** argv) {
  // An updater that a fault ends before it reads its answer closes the pipe the answer is
  // written to: that must not end the sweep.
  signal(SIGPIPE, SIG_IGN);
  Options options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "fault_sweep: " << error.what() << "\n";
    return 2;
  }
  try {
    fs::create_directories(options.work);
    const fs::path build = options.windows ? fs::path(QZ_WINDOWS_BUILD_DIR) : fs::path(QZ_BUILD_DIR);
    if (build.empty()) throw std::runtime_error("no Windows build folder (configure with QZ_WINDOWS_BUILD_DIR)");
    const std::unique_ptr<TrialMachine> machine =
        options.windows ? MakeWindowsMachine(QZ_SOURCE_DIR, build) : MakeNativeMachine(QZ_SOURCE_DIR, build, options.work);
    const DemoExpectations demo = LoadDemoExpectations(QZ_SOURCE_DIR, build);
    Sweep sweep(options, *machine, demo);
    const std::map<pf::FaultOperation, std::uint32_t> counts = sweep.CountCalls();
    std::cout << "calls of a typical update with backups (" << (options.windows ? "Windows build" : "native build")
              << "):";
    for (const auto& [operation, count] : counts) std::cout << " " << pf::FaultOperationName(operation) << "=" << count;
    std::cout << "\n";
    const std::vector<Trial> trials = sweep.RunTrials(counts);
    Report(options, trials, std::cout);
    const bool all_held =
        std::all_of(trials.begin(), trials.end(), [](const Trial& trial) { return trial.failures.empty(); });
    return all_held ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << "fault_sweep: " << error.what() << "\n";
    return 2;
  }
}

}  // namespace
}  // namespace qz::sweep

int main(int argc, char** argv) { return qz::sweep::Main(argc, argv); }
