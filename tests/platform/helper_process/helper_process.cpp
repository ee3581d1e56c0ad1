#include "helper_process.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/named_mutex.h"
#include "platform/window_list.h"

namespace qz::test {

namespace pf = qz::platform;

namespace {

constexpr char kHelperFlag[] = "--qz-helper";
constexpr char kMutexFlag[] = "--mutex";
constexpr char kWindowFlag[] = "--window";
constexpr char kLetGoWord[] = "let-go";
constexpr char kDieHoldingWord[] = "die-holding";

// The marker files: the helper reports "held elsewhere" when its first try found the mutex
// held, then "holding" (or "failed"); the test orders "end".
constexpr char kHeldElsewhereFile[] = "held-elsewhere";
constexpr char kHoldingFile[] = "holding";
constexpr char kFailedFile[] = "failed";
constexpr char kEndFile[] = "end";

constexpr std::uint32_t kPollMilliseconds = 10;

std::vector<std::string> HelperArguments(const std::string& signal_folder, const HelperHolds& holds,
                                         HelperEnding ending) {
  std::vector<std::string> arguments{kHelperFlag, signal_folder,
                                     ending == HelperEnding::kLetGo ? kLetGoWord : kDieHoldingWord};
  if (!holds.mutex_name.empty()) arguments.insert(arguments.end(), {kMutexFlag, holds.mutex_name});
  if (!holds.window_class.empty()) arguments.insert(arguments.end(), {kWindowFlag, holds.window_class});
  return arguments;
}

// The helper's side: "--qz-helper <signal folder> <ending> [--mutex NAME] [--window CLASS]".
[[noreturn]] void RunHelper(const std::vector<std::string>& arguments) {
  const std::string folder = arguments.at(1);
  const bool let_go = arguments.at(2) == kLetGoWord;
  pf::MutexHandle mutex;
  pf::WindowHandle window;
  bool holding = true;
  for (std::size_t i = 3; i + 1 < arguments.size(); i += 2) {
    if (arguments[i] == kMutexFlag) {
      mutex = pf::CreateOrOpenMutex(arguments[i + 1]);
      // A first try that does not wait tells the test whether another process held the
      // mutex at that moment; only then does the helper wait for it.
      pf::WaitResult taken = pf::WaitForMutexAtMost(mutex, 0);
      if (taken == pf::WaitResult::kTimedOut) {
        WriteText(folder + kHeldElsewhereFile, "");
        taken = pf::WaitForMutex(mutex);
      }
      holding = holding && mutex.valid() && taken != pf::WaitResult::kFailed;
    } else if (arguments[i] == kWindowFlag) {
      window = pf::CreateTopLevelWindow(arguments[i + 1], "helper");
      holding = holding && window.valid();
    }
  }
  WriteText(folder + (holding ? kHoldingFile : kFailedFile), "");
  while (!pf::PathExists(folder + kEndFile)) pf::SleepMilliseconds(kPollMilliseconds);
  if (let_go) {
    // a step of the case; what it returns is not what is checked
    if (mutex.valid()) static_cast<void>(pf::ReleaseMutex(mutex));
    if (window.valid()) pf::DestroyTopLevelWindow(window);
  }
  // Ends the process as it is: whatever is still held goes with it.
  std::_Exit(0);
}

// Runs before the first test: in a helper instance it plays the helper and never returns.
class HelperEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::vector<std::string> arguments = OwnArguments();
    if (arguments.size() >= 3 && arguments[0] == kHelperFlag) RunHelper(arguments);
  }
};

[[maybe_unused]] ::testing::Environment* const helper_environment =
    ::testing::AddGlobalTestEnvironment(new HelperEnvironment);

}  // namespace

HelperProcess::HelperProcess(const HelperHolds& holds, HelperEnding ending)
    : instance_(HelperArguments(signals_.path(), holds, ending)) {}

HelperProcess::~HelperProcess() { End(); }

bool HelperProcess::Holding() const { return pf::PathExists(signals_ / kHoldingFile); }

bool HelperProcess::WaitUntilFoundHeldElsewhere() {
  while (!pf::PathExists(signals_ / kHeldElsewhereFile)) {
    if (Holding() || pf::PathExists(signals_ / kFailedFile) || instance_.HasEnded()) {
      return pf::PathExists(signals_ / kHeldElsewhereFile);
    }
    pf::SleepMilliseconds(kPollMilliseconds);
  }
  return true;
}

bool HelperProcess::WaitUntilHolding() {
  while (!Holding()) {
    if (pf::PathExists(signals_ / kFailedFile) || instance_.HasEnded()) return Holding();
    pf::SleepMilliseconds(kPollMilliseconds);
  }
  return true;
}

void HelperProcess::End() {
  if (instance_.HasEnded()) return;
  WriteText(signals_ / kEndFile, "");
  instance_.WaitForEnd();
}

}  // namespace qz::test
