// fault_sweep: whole runs of the arming updater on fresh demo installations, one fault per
// run, and the checks of installation_checks.h on what each run leaves behind.
//
//   fault_sweep [--windows] [--sample K] [--operations NAME,...]
//               [--modes fail,crash,partial,power,undo,recovery,held,long-hold] [--error CODE]
//               [--jobs J]
//               [--work FOLDER] [--keep]
//
// First a counting run (QZ_FAULT_COUNTS) learns how many calls of each operation a typical
// update with backups makes. Then, for each operation and each call N (or K calls spread
// from the first to the last with --sample):
//   fail      arms "<operation>:N:once:<error>" (112, disk full, unless --error), runs, and
//             checks that the installation is consistent;
//   crash     arms "<operation>:N:crash:0", runs (the process ends at that call), runs the
//             product again as a user would, and checks that the update is then complete;
//   partial   as fail, for writes only, with "write:N:partial:<error>": the write puts half
//             its bytes down before it fails;
//   power     as crash, natively only, and then cuts the power (power_cut.h: every file's
//             bytes not yet flushed are lost) before the product runs; after the product's
//             first run the installation is consistent, and the update complete after a
//             second run (made only when the first did not complete it). The power is cut
//             at each flush, copy, move, deletion, folder made, profile write and start.
//   held      arms "<operation>:N:held:<32 or 5>:3" on each open, copy, move, deletion and
//             profile write (a virus scanner that holds the file for a moment: the call and
//             the two after it fail with a sharing violation, or access denied, by turns; an
//             open always with a sharing violation),
//             runs once, and checks that the update is then complete: every brief hold is
//             waited out;
//   long-hold as held, but the hold outlasts the eight tries an operation makes before it
//             gives up (common/held_files.h): the run must leave the installation consistent,
//             and one that did not complete the update must name a file in use in RegLog.txt;
// and two sweeps of the undoing, each learning its calls from a counting run of its own:
//   undo      the update fails at its last LZ read (the last entry), so that it undoes every
//             change; a second fault hits each call of a move, deletion or flush that comes
//             after that failure (once with a sharing violation, as a file another program
//             holds open; or a crash). A run that reports "ErrorCode" -2 or -112 must have left the
//             installation consistent; the product then runs and must complete the update;
//   recovery  the updater crashes at its last LZ read, leaving the journal of every change;
//             the next run (the recovery's calls are those it makes beyond a clean run's)
//             fails or crashes at each move, deletion and flush of the recovery; the
//             product then runs and must complete the update.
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
#include <tuple>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "demo_expectations.h"
#include "installation_checks.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "power_cut.h"
#include "trial_machines.h"

namespace qz::sweep {
namespace {

namespace fs = std::filesystem;
namespace pf = qz::platform;

enum class TrialMode { kFail, kCrash, kPartial, kPower, kUndo, kRecovery, kHeld, kLongHold };

constexpr std::pair<TrialMode, const char*> kModeNames[] = {
    {TrialMode::kFail, "fail"},   {TrialMode::kCrash, "crash"}, {TrialMode::kPartial, "partial"},
    {TrialMode::kPower, "power"}, {TrialMode::kUndo, "undo"},   {TrialMode::kRecovery, "recovery"},
    {TrialMode::kHeld, "held"},   {TrialMode::kLongHold, "long-hold"},
};

// The tries an operation makes before a hold makes it give up: one, and one after each pause
// of common/held_files.h (25 ms doubling, 2 s in all).
constexpr std::uint32_t kTriesBeforeGivingUp = 8;
// How many calls in a row a brief hold fails.
constexpr std::uint32_t kBriefHold = 3;

// The calls that undo a failed or interrupted update.
constexpr pf::FaultOperation kUndoingOperations[] = {pf::FaultOperation::kMove, pf::FaultOperation::kDelete,
                                                     pf::FaultOperation::kFlush};
// What a fault of the undo and recovery sweeps does to the call it hits.
enum class Hit { kFail, kCrash };

struct Options {
  bool windows = false;
  std::optional<std::uint32_t> sample;
  std::vector<pf::FaultOperation> operations{pf::kFaultOperations.begin(), pf::kFaultOperations.end()};
  bool operations_given = false;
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
  Hit hit = Hit::kFail;  // the undo and recovery sweeps' second fault
  std::vector<CheckFailure> failures;
};

const char* ModeName(TrialMode mode) {
  for (const auto& [each, name] : kModeNames) {
    if (each == mode) return name;
  }
  return "?";
}

std::optional<TrialMode> ModeNamed(const std::string& name) {
  for (const auto& [mode, each] : kModeNames) {
    if (each == name) return mode;
  }
  return std::nullopt;
}

// Where a power cut is tried: just before each call that changes names or puts bytes on
// the disk. A cut at an open or a write in between leaves no other disk: the bytes written
// since the last flush are lost either way, and a file an open made is there, empty or
// zeros, at the next of these calls too.
// What another program's hold can make fail: an open, a copy, a move, a deletion, and the
// profile write, which opens its file.
bool CanBeHeld(pf::FaultOperation operation) {
  switch (operation) {
    case pf::FaultOperation::kOpen:
    case pf::FaultOperation::kCopy:
    case pf::FaultOperation::kMove:
    case pf::FaultOperation::kDelete:
    case pf::FaultOperation::kProfileWrite:
      return true;
    default:
      return false;
  }
}

bool CutsPowerAt(pf::FaultOperation operation) {
  switch (operation) {
    case pf::FaultOperation::kFlush:
    case pf::FaultOperation::kCopy:
    case pf::FaultOperation::kMove:
    case pf::FaultOperation::kDelete:
    case pf::FaultOperation::kCreateFolder:
    case pf::FaultOperation::kProfileWrite:
    case pf::FaultOperation::kStartProcess:
      return true;
    default:
      return false;
  }
}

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
      options.operations_given = true;
      for (const std::string& name : SplitAtCommas(value())) {
        const std::optional<pf::FaultOperation> operation = pf::FaultOperationNamed(name);
        if (!operation) throw std::invalid_argument("no operation named \"" + name + "\"");
        options.operations.push_back(*operation);
      }
    } else if (option == "--modes") {
      options.modes.clear();
      for (const std::string& name : SplitAtCommas(value())) {
        const std::optional<TrialMode> mode = ModeNamed(name);
        if (!mode) throw std::invalid_argument("no mode named \"" + name + "\"");
        options.modes.push_back(*mode);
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
  if (options.windows) {
    for (const TrialMode mode : options.modes) {
      if (mode == TrialMode::kPower) throw std::invalid_argument("the power mode runs natively only");
    }
  }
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

using Counts = std::map<pf::FaultOperation, std::uint32_t>;

// The counts of a counting run: those at its end, or (`suffix` "@failure") those at the
// moment its first fault made a call fail.
Counts ReadCounts(const fs::path& file, const std::string& suffix = "") {
  Counts counts;
  std::stringstream in(ReadWholeFile(file));
  for (std::string line; std::getline(in, line);) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos || equals < suffix.size() ||
        line.compare(equals - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const std::optional<pf::FaultOperation> operation =
        pf::FaultOperationNamed(line.substr(0, equals - suffix.size()));
    if (operation) counts[*operation] = Number(line.substr(equals + 1));
  }
  return counts;
}

std::uint32_t CountOf(const Counts& counts, pf::FaultOperation operation) {
  const auto found = counts.find(operation);
  return found == counts.end() ? 0 : found->second;
}

// The fault that makes the update fail in its last entry, once every other change is made:
// its last LZ read (or crash there).
std::string LastEntryFault(const Counts& clean, Hit hit) {
  return pf::FaultText({.operation = pf::FaultOperation::kLzRead,
                        .nth = CountOf(clean, pf::FaultOperation::kLzRead),
                        .mode = hit == Hit::kFail ? pf::FaultMode::kOnce : pf::FaultMode::kCrash,
                        .error = hit == Hit::kFail ? pf::kErrorDiskFull : 0});
}

std::string SecondFault(pf::FaultOperation operation, std::uint32_t nth, Hit hit) {
  return pf::FaultText({.operation = operation,
                        .nth = nth,
                        .mode = hit == Hit::kFail ? pf::FaultMode::kOnce : pf::FaultMode::kCrash,
                        .error = hit == Hit::kFail ? pf::kErrorSharingViolation : 0});
}

// "ErrorCode" of the [Status] the updater recorded in the prefix's parameter file.
std::string RecordedErrorCode(const fs::path& prefix) {
  for (const auto& user : fs::directory_iterator(prefix / "drive_c" / "users")) {
    std::stringstream in(ReadWholeFile(user.path() / "Temp" / "QZUpdate" / "QZUpdate.ini"));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("ErrorCode=", 0) == 0) return line.substr(10);
    }
  }
  return "";
}

// The temporary folder's "RegLog.txt" of the prefix's user.
std::string RecordedLog(const fs::path& prefix) {
  std::string log;
  for (const auto& user : fs::directory_iterator(prefix / "drive_c" / "users")) {
    if (fs::exists(user.path() / "Temp" / "RegLog.txt")) log += ReadWholeFile(user.path() / "Temp" / "RegLog.txt");
  }
  return log;
}

class Sweep {
 public:
  Sweep(const Options& options, TrialMachine& machine, const DemoExpectations& demo)
      : options_(options), machine_(machine), demo_(demo) {}

  // The counting run: an update without a fault, which must itself hold.
  Counts CountCalls() {
    const fs::path prefix = options_.work / "counting";
    fs::remove_all(prefix);
    machine_.MakeInstallation(prefix);
    const fs::path counts_file = options_.work / "counts.txt";
    fs::remove(counts_file);
    const RunOutcome run = machine_.Run(prefix, {.updater = Updater::kArming, .fault = "", .counts = counts_file, .power_log = {}});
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

  // The undo sweep's counting run: the update fails in its last entry. The calls each
  // operation makes after that failure are the undoing's (and the few of the run's end).
  std::pair<Counts, Counts> CountUndoingCalls(const Counts& clean) {
    const fs::path prefix = options_.work / "counting-undo";
    fs::remove_all(prefix);
    machine_.MakeInstallation(prefix);
    const fs::path counts_file = options_.work / "counts-undo.txt";
    fs::remove(counts_file);
    machine_.Run(prefix, {.updater = Updater::kArming, .fault = LastEntryFault(clean, Hit::kFail), .counts = counts_file, .power_log = {}});
    fs::remove_all(prefix);
    return {ReadCounts(counts_file, "@failure"), ReadCounts(counts_file)};
  }

  // The recovery sweep's counting run: the run after one that crashed in its last entry.
  // What it calls beyond a clean run is its recovery, which comes first.
  Counts CountRecoveryCalls(const Counts& clean) {
    const fs::path prefix = options_.work / "counting-recovery";
    fs::remove_all(prefix);
    machine_.MakeInstallation(prefix);
    machine_.Run(prefix, {.updater = Updater::kArming, .fault = LastEntryFault(clean, Hit::kCrash), .counts = {}, .power_log = {}});
    const fs::path counts_file = options_.work / "counts-recovery.txt";
    fs::remove(counts_file);
    machine_.Run(prefix, {.updater = Updater::kArming, .fault = "", .counts = counts_file, .power_log = {}});
    fs::remove_all(prefix);
    Counts recovery;
    for (const auto& [operation, count] : ReadCounts(counts_file)) {
      recovery[operation] = count > CountOf(clean, operation) ? count - CountOf(clean, operation) : 0;
    }
    return recovery;
  }

  std::vector<Trial> RunTrials(const Counts& counts) {
    std::vector<Trial> trials;
    for (const TrialMode mode : options_.modes) {
      if (mode == TrialMode::kUndo || mode == TrialMode::kRecovery) {
        AddUndoingTrials(mode, counts, trials);
        continue;
      }
      for (const pf::FaultOperation operation : options_.operations) {
        if (mode == TrialMode::kPartial && operation != pf::FaultOperation::kWrite) continue;
        if (mode == TrialMode::kPower && !CutsPowerAt(operation)) continue;
        if ((mode == TrialMode::kHeld || mode == TrialMode::kLongHold) && !CanBeHeld(operation)) continue;
        for (const std::uint32_t n : CallsToFault(CountOf(counts, operation), options_.sample)) {
          trials.push_back({mode, operation, n, Hit::kFail, {}});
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
  void AddUndoingTrials(TrialMode mode, const Counts& clean, std::vector<Trial>& trials) {
    Counts first, last;
    if (mode == TrialMode::kUndo) {
      std::tie(first, last) = CountUndoingCalls(clean);
    } else {
      last = CountRecoveryCalls(clean);
    }
    for (const pf::FaultOperation operation : kUndoingOperations) {
      if (options_.operations_given &&
          std::find(options_.operations.begin(), options_.operations.end(), operation) == options_.operations.end()) {
        continue;
      }
      const std::uint32_t from = CountOf(first, operation);
      const std::uint32_t to = CountOf(last, operation);
      for (const std::uint32_t n : CallsToFault(to > from ? to - from : 0, options_.sample)) {
        for (const Hit hit : {Hit::kFail, Hit::kCrash}) trials.push_back({mode, operation, from + n, hit, {}});
      }
    }
  }

  // The product run again as a user would, after which the update must be complete.
  void RunProductToCompletion(Trial& trial, const fs::path& prefix) {
    machine_.Run(prefix, {.updater = Updater::kProduct, .fault = "", .counts = {}, .power_log = {}});
    const std::vector<CheckFailure> after = CheckInstallation(demo_, prefix, Expected::kComplete);
    trial.failures.insert(trial.failures.end(), after.begin(), after.end());
  }

  void ExpectCrash(Trial& trial, const RunOutcome& run) {
    if (run.exit_code != pf::kFaultCrashExitCode) {
      trial.failures.push_back({"crash reached", "the run ended with exit code " + std::to_string(run.exit_code)});
    }
  }

  void RunPowerTrial(Trial& trial, const fs::path& prefix) {
    const fs::path drive = prefix / "drive_c";
    const std::map<std::string, std::string> before = ContentsByIdentity(drive);
    const fs::path log = prefix / "power-log";
    const pf::Fault fault{.operation = trial.operation, .nth = trial.nth, .mode = pf::FaultMode::kCrash, .error = 0};
    ExpectCrash(trial, machine_.Run(prefix, {.updater = Updater::kArming,
                                             .fault = pf::FaultText(fault),
                                             .counts = {},
                                             .power_log = log}));
    CutPower(drive, before, log);
    machine_.Run(prefix, {.updater = Updater::kProduct, .fault = "", .counts = {}, .power_log = {}});
    for (CheckFailure failure : CheckInstallation(demo_, prefix, Expected::kConsistent)) {
      failure.check = "after the power cut and one run: " + failure.check;
      trial.failures.push_back(failure);
    }
    // Mostly the first run completes the update; one that did not (a recovery that stopped
    // the run) leaves it to the second.
    if (!CheckInstallation(demo_, prefix, Expected::kComplete).empty()) RunProductToCompletion(trial, prefix);
  }

  void RunUndoingTrial(Trial& trial, const fs::path& prefix, const Counts& clean) {
    const std::string second = SecondFault(trial.operation, trial.nth, trial.hit);
    if (trial.mode == TrialMode::kUndo) {
      const RunOutcome run = machine_.Run(
          prefix, {.updater = Updater::kArming, .fault = LastEntryFault(clean, Hit::kFail) + ";" + second, .counts = {}, .power_log = {}});
      if (trial.hit == Hit::kCrash) ExpectCrash(trial, run);
      // "The installation is as it was" must be true when it is said (-112: it was undone
      // because a volume filled up).
      if (const std::string code = RecordedErrorCode(prefix); code == "-2" || code == "-112") {
        for (CheckFailure failure : CheckInstallation(demo_, prefix, Expected::kConsistent)) {
          failure.check = "reported undone: " + failure.check;
          trial.failures.push_back(failure);
        }
      }
    } else {
      ExpectCrash(trial, machine_.Run(prefix, {.updater = Updater::kArming,
                                               .fault = LastEntryFault(clean, Hit::kCrash),
                                               .counts = {}, .power_log = {}}));
      const RunOutcome run = machine_.Run(prefix, {.updater = Updater::kArming, .fault = second, .counts = {}, .power_log = {}});
      if (trial.hit == Hit::kCrash) ExpectCrash(trial, run);
    }
    RunProductToCompletion(trial, prefix);
  }

  void RunTrial(Trial& trial, std::size_t index) {
    const fs::path prefix = options_.work / ("trial-" + std::to_string(index) + "-" + ModeName(trial.mode) + "-" +
                                             SafeName(trial.operation) + "-" + std::to_string(trial.nth) +
                                             (trial.hit == Hit::kCrash ? "-crash" : ""));
    try {
      fs::remove_all(prefix);
      machine_.MakeInstallation(prefix);
      switch (trial.mode) {
        case TrialMode::kPower:
          RunPowerTrial(trial, prefix);
          break;
        case TrialMode::kUndo:
        case TrialMode::kRecovery:
          RunUndoingTrial(trial, prefix, *clean_);
          break;
        case TrialMode::kHeld:
        case TrialMode::kLongHold: {
          const bool brief = trial.mode == TrialMode::kHeld;
          // A scanner's hold gives a sharing violation mostly, access denied where a file's
          // deletion is pending: the two by turns, but for an open, which often makes a file
          // where none stands, and none can be pending.
          const bool access_denied = trial.nth % 2 == 0 && trial.operation != pf::FaultOperation::kOpen;
          const pf::Fault fault{.operation = trial.operation,
                                .nth = trial.nth,
                                .mode = pf::FaultMode::kHeld,
                                .error = access_denied ? pf::kErrorAccessDenied : pf::kErrorSharingViolation,
                                .times = brief ? kBriefHold : kTriesBeforeGivingUp};
          machine_.Run(prefix, {.updater = Updater::kArming, .fault = pf::FaultText(fault), .counts = {}, .power_log = {}});
          trial.failures = CheckInstallation(demo_, prefix, brief ? Expected::kComplete : Expected::kConsistent);
          // A hold that made the update fail is named: the user learns which file to free.
          if (!brief && !CheckInstallation(demo_, prefix, Expected::kComplete).empty() &&
              RecordedLog(prefix).find("File In Use: ") == std::string::npos &&
              RecordedLog(prefix).find("Access Denied: ") == std::string::npos) {
            trial.failures.push_back({"held file named", "the update failed and RegLog.txt names no held file"});
          }
          break;
        }
        case TrialMode::kFail:
        case TrialMode::kPartial:
        case TrialMode::kCrash: {
          const bool crash = trial.mode == TrialMode::kCrash;
          const pf::Fault fault{
              .operation = trial.operation,
              .nth = trial.nth,
              .mode = crash ? pf::FaultMode::kCrash
                            : trial.mode == TrialMode::kPartial ? pf::FaultMode::kPartial : pf::FaultMode::kOnce,
              .error = crash ? 0 : options_.error};
          const RunOutcome first =
              machine_.Run(prefix, {.updater = Updater::kArming, .fault = pf::FaultText(fault), .counts = {}, .power_log = {}});
          if (!crash) {
            trial.failures = CheckInstallation(demo_, prefix, Expected::kConsistent);
          } else {
            ExpectCrash(trial, first);
            RunProductToCompletion(trial, prefix);
          }
          break;
        }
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

 public:
  // The clean run's counts, which the undoing trials aim their first fault by.
  const Counts* clean_ = nullptr;
};

// Per mode and operation: trials run and held, then each trial that did not hold with the
// checks it failed.
void Report(const Options& options, const std::vector<Trial>& trials, std::ostream& out) {
  for (const TrialMode mode : options.modes) {
    static const std::map<TrialMode, std::string> kWhat = {
        {TrialMode::kFail, " once at call N (error " + std::to_string(options.error) + ")"},
        {TrialMode::kCrash, " at call N, then the updater run again"},
        {TrialMode::kPartial, " at call N, half of it written (error " + std::to_string(options.error) + ")"},
        {TrialMode::kPower, ": a power cut at call N, then the updater run twice"},
        {TrialMode::kUndo, ": the update fails in its last entry, and call N of the undoing fails or crashes"},
        {TrialMode::kRecovery, ": the update crashes in its last entry, and call N of the next run's recovery "
                               "fails or crashes"},
        {TrialMode::kHeld, ": call N and the two after it fail as a file held for a moment does (error 32 or 5); "
                           "the update must complete"},
        {TrialMode::kLongHold, ": call N and every try after it fail, as a file held longer than the updater waits"},
    };
    out << "== " << ModeName(mode) << kWhat.at(mode) << " ==\n";
    for (const pf::FaultOperation operation : pf::kFaultOperations) {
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
        failed << "    N=" << trial.nth << (trial.hit == Hit::kCrash ? " (crash)" : "") << ":";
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
      if (run == 0) continue;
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
    const Counts counts = sweep.CountCalls();
    sweep.clean_ = &counts;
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
