// Named mutexes: ownership by thread, recursion, waits across threads and processes, and
// abandonment. The same cases run on both backends, so that the emulation is held against
// Windows' own mutexes under Wine.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <random>
#include <string>
#include <thread>

#include "helper_process.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/named_mutex.h"

namespace qz::platform {
namespace {

using test::HelperEnding;
using test::HelperProcess;

constexpr std::uint32_t kErrorNotOwner = 288;

// Waits for another thread's signal.
void WaitFor(const std::atomic<bool>& signal) {
  while (!signal) std::this_thread::yield();
}

// What a try that does not wait gets on another thread of this process, with a handle of
// its own; a mutex it gets is released again at once.
WaitResult TryFromAnotherThread(const std::string& name) {
  WaitResult result = WaitResult::kFailed;
  std::thread other([&] {
    const MutexHandle theirs = CreateOrOpenMutex(name);
    result = WaitForMutexAtMost(theirs, 0);
    // a step of the probe; what it returns is not what is checked
    if (result == WaitResult::kAcquired) static_cast<void>(ReleaseMutex(theirs));
    CloseMutex(theirs);
  });
  other.join();
  return result;
}

// A name of this test alone: runs of the suite, in parallel or after a killed run, never
// meet each other's mutexes.
std::string UniqueName(const std::string& base) {
  return "QZTest." + base + "." + std::to_string(std::random_device()());
}

// Opens and closes a handle of its own around a scope.
class OpenMutex {
 public:
  explicit OpenMutex(const std::string& name) : handle_(CreateOrOpenMutex(name)) {}
  ~OpenMutex() { CloseMutex(handle_); }
  OpenMutex(const OpenMutex&) = delete;
  OpenMutex& operator=(const OpenMutex&) = delete;
  MutexHandle handle() const { return handle_; }

 private:
  MutexHandle handle_;
};

TEST(NamedMutexTest, IsRecursiveForItsOwnerAndFreeOnlyAfterEveryRelease) {
  const std::string name = UniqueName("recursive");
  OpenMutex mine(name);
  ASSERT_TRUE(mine.handle().valid());
  ASSERT_EQ(WaitForMutex(mine.handle()), WaitResult::kAcquired);
  ASSERT_EQ(WaitForMutex(mine.handle()), WaitResult::kAcquired);  // at once: this thread owns it

  std::atomic<int> releases{0};
  std::atomic<int> releases_seen_by_other{-1};
  std::atomic<bool> other_waits{false};
  std::thread other([&] {
    OpenMutex theirs(name);
    other_waits = true;
    if (WaitForMutex(theirs.handle()) == WaitResult::kAcquired) releases_seen_by_other = releases.load();
    static_cast<void>(ReleaseMutex(theirs.handle()));  // a step of the case; what it returns is not what is checked
  });
  WaitFor(other_waits);
  // A try that does not wait sees the mutex held after each release but the last; the
  // waiting thread, should it get the mutex too early, records how many releases it saw.
  EXPECT_EQ(TryFromAnotherThread(name), WaitResult::kTimedOut) << "free while taken twice";
  releases = 1;
  EXPECT_TRUE(ReleaseMutex(mine.handle()));
  EXPECT_EQ(TryFromAnotherThread(name), WaitResult::kTimedOut) << "free after one of two releases";
  releases = 2;
  EXPECT_TRUE(ReleaseMutex(mine.handle()));
  other.join();
  EXPECT_EQ(releases_seen_by_other, 2) << "the other thread got the mutex before the owner let go";

  EXPECT_FALSE(ReleaseMutex(mine.handle())) << "a hold more than was taken";
  EXPECT_EQ(LastError(), kErrorNotOwner);
}

TEST(NamedMutexTest, OnlyTheOwnerCanRelease) {
  const std::string name = UniqueName("owner");
  OpenMutex mine(name);
  EXPECT_FALSE(ReleaseMutex(mine.handle())) << "nobody owns it yet";
  EXPECT_EQ(LastError(), kErrorNotOwner);
  ASSERT_EQ(WaitForMutex(mine.handle()), WaitResult::kAcquired);

  bool other_released = true;
  std::uint32_t other_error = 0;
  std::thread other([&] {
    OpenMutex theirs(name);
    other_released = ReleaseMutex(theirs.handle());
    other_error = LastError();
  });
  other.join();
  EXPECT_FALSE(other_released);
  EXPECT_EQ(other_error, kErrorNotOwner);
  EXPECT_TRUE(ReleaseMutex(mine.handle())) << "the owner's hold survived the other thread's try";
}

TEST(NamedMutexTest, AnyHandleOfTheOwnerThreadWorks) {
  const std::string name = UniqueName("handles");
  OpenMutex first(name);
  OpenMutex second(name);
  ASSERT_EQ(WaitForMutex(first.handle()), WaitResult::kAcquired);
  EXPECT_EQ(WaitForMutex(second.handle()), WaitResult::kAcquired);
  EXPECT_TRUE(ReleaseMutex(second.handle()));
  EXPECT_TRUE(ReleaseMutex(first.handle()));
  EXPECT_FALSE(ReleaseMutex(first.handle()));
}

TEST(NamedMutexTest, NamesAreCaseSensitive) {
  const std::string name = UniqueName("CaseProbe");
  std::string other_name = name;
  for (char& c : other_name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  OpenMutex mine(name);
  ASSERT_EQ(WaitForMutex(mine.handle()), WaitResult::kAcquired);
  WaitResult other_result = WaitResult::kFailed;
  std::thread other([&] {  // would block for good if the names were one mutex
    OpenMutex theirs(other_name);
    other_result = WaitForMutex(theirs.handle());
    static_cast<void>(ReleaseMutex(theirs.handle()));  // a step of the case; what it returns is not what is checked
  });
  other.join();
  EXPECT_EQ(other_result, WaitResult::kAcquired);
  EXPECT_TRUE(ReleaseMutex(mine.handle()));
}

TEST(NamedMutexTest, ThreadThatEndsHoldingItAbandonsIt) {
  const std::string name = UniqueName("thread-abandoned");
  OpenMutex mine(name);
  std::thread holder([&] {
    OpenMutex theirs(name);
    static_cast<void>(WaitForMutex(theirs.handle()));  // and ends without releasing
  });
  holder.join();
  EXPECT_EQ(WaitForMutex(mine.handle()), WaitResult::kAbandoned);
  EXPECT_TRUE(ReleaseMutex(mine.handle()));
  EXPECT_EQ(WaitForMutex(mine.handle()), WaitResult::kAcquired) << "a proper release clears the abandonment";
  EXPECT_TRUE(ReleaseMutex(mine.handle()));
}

TEST(NamedMutexTest, ClosingAHandleGivesBackNoHold) {
  const std::string name = UniqueName("closed-while-owned");
  OpenMutex mine(name);  // keeps the mutex in existence
  WaitResult reopened = WaitResult::kFailed;
  std::thread owner([&] {
    const MutexHandle first = CreateOrOpenMutex(name);
    static_cast<void>(WaitForMutex(first));  // a step of the case; what it returns is not what is checked
    CloseMutex(first);
    const MutexHandle again = CreateOrOpenMutex(name);
    reopened = WaitForMutex(again);  // still its owner: at once
    static_cast<void>(ReleaseMutex(again));  // a step of the case; what it returns is not what is checked
    CloseMutex(again);
  });  // and ends, still holding the first wait's hold
  owner.join();
  EXPECT_EQ(reopened, WaitResult::kAcquired);
  EXPECT_EQ(WaitForMutex(mine.handle()), WaitResult::kAbandoned);
  EXPECT_TRUE(ReleaseMutex(mine.handle()));
}

TEST(NamedMutexTest, ClosingTheLastHandleEndsTheMutexEvenWhileItIsOwned) {
  const std::string name = UniqueName("last-handle");
  const MutexHandle only = CreateOrOpenMutex(name);
  ASSERT_EQ(WaitForMutex(only), WaitResult::kAcquired);
  CloseMutex(only);
  WaitResult other_result = WaitResult::kFailed;
  std::thread other([&] {  // would block for good if the owned mutex had lived on
    OpenMutex theirs(name);
    other_result = WaitForMutex(theirs.handle());
    static_cast<void>(ReleaseMutex(theirs.handle()));  // a step of the case; what it returns is not what is checked
  });
  other.join();
  EXPECT_EQ(other_result, WaitResult::kAcquired);
}

// A wait with a time-out gives up while another thread of this process, or another
// process, owns the mutex, and then owns nothing; the owner itself, or anyone once the
// mutex is free, passes at once.
TEST(NamedMutexTest, AWaitWithATimeOutGivesUpWhileAnotherOwnsIt) {
  const std::string name = UniqueName("time-out");
  OpenMutex mine(name);
  ASSERT_EQ(WaitForMutex(mine.handle()), WaitResult::kAcquired);
  EXPECT_EQ(WaitForMutexAtMost(mine.handle(), 0), WaitResult::kAcquired) << "the owner passes at once";
  EXPECT_TRUE(ReleaseMutex(mine.handle()));
  std::thread([&] {
    OpenMutex theirs(name);
    EXPECT_EQ(WaitForMutexAtMost(theirs.handle(), 50), WaitResult::kTimedOut);
    EXPECT_FALSE(ReleaseMutex(theirs.handle())) << "a wait that gave up owns the mutex";
  }).join();
  EXPECT_EQ(ThreadsWaitingForMutexes(), 0);
  EXPECT_TRUE(ReleaseMutex(mine.handle()));
  std::thread([&] {
    OpenMutex theirs(name);
    EXPECT_EQ(WaitForMutexAtMost(theirs.handle(), 50), WaitResult::kAcquired);
    EXPECT_TRUE(ReleaseMutex(theirs.handle()));
  }).join();

  HelperProcess helper({name, ""}, HelperEnding::kLetGo);
  ASSERT_TRUE(helper.WaitUntilHolding());
  EXPECT_EQ(WaitForMutexAtMost(mine.handle(), 50), WaitResult::kTimedOut);
  EXPECT_FALSE(ReleaseMutex(mine.handle()));
  helper.End();
  EXPECT_EQ(WaitForMutexAtMost(mine.handle(), 5000), WaitResult::kAcquired);
  EXPECT_TRUE(ReleaseMutex(mine.handle()));
}

TEST(NamedMutexTest, InvalidHandleFails) {
  EXPECT_EQ(WaitForMutex(MutexHandle()), WaitResult::kFailed);
  EXPECT_EQ(WaitForMutexAtMost(MutexHandle(), 0), WaitResult::kFailed);
  EXPECT_FALSE(ReleaseMutex(MutexHandle()));
}

TEST(NamedMutexAcrossProcessesTest, WaitBlocksUntilTheOtherProcessReleases) {
  const std::string name = UniqueName("cross-process");
  HelperProcess helper({name, ""}, HelperEnding::kLetGo);
  ASSERT_TRUE(helper.WaitUntilHolding());

  OpenMutex mine(name);
  std::atomic<bool> helper_told_to_end{false};
  std::atomic<bool> acquired{false};
  std::atomic<bool> waiting{false};
  std::atomic<bool> wait_returned{false};
  WaitResult first_try = WaitResult::kFailed;
  bool acquired_after_end = false;
  std::thread waiter([&] {
    // A try that does not wait must find the mutex held; only then does the thread wait.
    first_try = WaitForMutexAtMost(mine.handle(), 0);
    waiting = true;
    if (WaitForMutex(mine.handle()) == WaitResult::kAcquired) {
      acquired_after_end = helper_told_to_end;
      acquired = true;
      static_cast<void>(ReleaseMutex(mine.handle()));  // a step of the case; what it returns is not what is checked
    }
    wait_returned = true;
  });
  WaitFor(waiting);
  EXPECT_EQ(first_try, WaitResult::kTimedOut) << "free while another process held it";
  // Told to end only once the waiter is held up in its wait (or, wrongly, through it).
  while (ThreadsWaitingForMutexes() != 1 && !wait_returned) std::this_thread::yield();
  EXPECT_FALSE(acquired) << "got the mutex while another process held it";
  helper_told_to_end = true;
  helper.End();
  waiter.join();
  EXPECT_TRUE(acquired);
  EXPECT_TRUE(acquired_after_end);
}

TEST(NamedMutexAcrossProcessesTest, ProcessThatEndsHoldingItAbandonsIt) {
  const std::string name = UniqueName("process-abandoned");
  OpenMutex mine(name);  // keeps the mutex in existence while its owner ends
  HelperProcess helper({name, ""}, HelperEnding::kDieHolding);
  ASSERT_TRUE(helper.WaitUntilHolding());
  helper.End();
  EXPECT_EQ(WaitForMutex(mine.handle()), WaitResult::kAbandoned);
  EXPECT_TRUE(ReleaseMutex(mine.handle()));
}

TEST(NamedMutexAcrossProcessesTest, MutexThatNobodyHasOpenStartsFresh) {
  const std::string name = UniqueName("fresh");
  HelperProcess helper({name, ""}, HelperEnding::kDieHolding);
  ASSERT_TRUE(helper.WaitUntilHolding());
  helper.End();  // its owner was the only process that had it open: it is gone
  OpenMutex mine(name);
  EXPECT_EQ(WaitForMutex(mine.handle()), WaitResult::kAcquired);
  EXPECT_TRUE(ReleaseMutex(mine.handle()));
}

}  // namespace
}  // namespace qz::platform
