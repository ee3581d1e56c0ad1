// The running-application guard and the start-up sequence's mutex waits, against windows
// and mutex holders of this process and of a helper process that plays the application.
// The guard runs on an OwnerThread: the start-up mutex it takes belongs to that thread,
// and ending the thread gives it up, as the end of the updater's process does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <random>
#include <string>

#include "common/product.h"
#include "discovery/application_guard.h"
#include "discovery/application_mutexes.h"
#include "helper_process.h"
#include "owner_thread.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "platform/window_list.h"

namespace qz {
namespace {

namespace pf = qz::platform;
using test::HelperEnding;
using test::HelperProcess;
using test::OwnerThread;

// Waits until `count` threads of this process are held up in a mutex wait; false when
// they are not within seconds.
bool WaitUntilThreadsWaitForMutexes(int count) {
  for (int tries = 0; tries < 10000; ++tries) {
    if (pf::ThreadsWaitingForMutexes() == count) return true;
    pf::SleepMilliseconds(1);
  }
  return false;
}

template <typename T>
bool StillRunning(const std::future<T>& result) {
  return result.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
}

class GuardTest : public ::testing::Test {
 protected:
  // Runs the guard on the thread, as the updater's main thread does.
  bool RunGuard(OwnerThread& thread) {
    return thread.Run([this] { return IsApplicationRunning(startup_mutex); });
  }
  pf::MutexHandle startup_mutex;
};

TEST_F(GuardTest, WithNoWindowAndAFreeMutexSaysNotRunningAndKeepsTheMutex) {
  std::optional<OwnerThread> updater_main_thread(std::in_place);
  EXPECT_FALSE(RunGuard(*updater_main_thread));
  ASSERT_TRUE(startup_mutex.valid());

  // A second copy of the updater (or the application starting) gets the mutex only once
  // the thread that ran the guard is gone.
  HelperProcess second_copy({std::string(kStartUpMutexName), ""}, HelperEnding::kLetGo);
  EXPECT_TRUE(second_copy.WaitUntilFoundHeldElsewhere()) << "the guard's mutex was free for another process";
  updater_main_thread.reset();
  EXPECT_TRUE(second_copy.WaitUntilHolding());
}

TEST_F(GuardTest, OnlyAWindowOfExactlyTheApplicationsClassCounts) {
  struct Case {
    const char* class_name;
    bool running;
  };
  for (const Case& c : {Case{"QZ7AplClass", true}, Case{"qz7aplclass", false},
                        Case{"QZ7APLCLASS", false}, Case{"QZ7AplClass2", false},
                        Case{"QZ7AplClas", false}}) {
    const pf::WindowHandle window = pf::CreateTopLevelWindow(c.class_name, "application");
    ASSERT_TRUE(window.valid()) << c.class_name;
    OwnerThread updater_main_thread;
    EXPECT_EQ(RunGuard(updater_main_thread), c.running) << c.class_name;
    EXPECT_EQ(FindApplicationWindow(), c.running ? window : pf::WindowHandle()) << c.class_name;
    pf::DestroyTopLevelWindow(window);
  }
}

TEST_F(GuardTest, WindowOfTheApplicationInAnotherProcessCounts) {
  HelperProcess application({"", std::string(kApplicationWindowClass)}, HelperEnding::kLetGo);
  ASSERT_TRUE(application.WaitUntilHolding());
  OwnerThread updater_main_thread;
  EXPECT_TRUE(RunGuard(updater_main_thread));
  application.End();
  EXPECT_FALSE(FindApplicationWindow().valid());
}

TEST_F(GuardTest, WaitsUntilAnotherProcessLetsGoOfTheStartUpMutex) {
  for (const HelperEnding ending : {HelperEnding::kLetGo, HelperEnding::kDieHolding}) {
    HelperProcess application({std::string(kStartUpMutexName), ""}, ending);
    ASSERT_TRUE(application.WaitUntilHolding());
    std::atomic<bool> application_told_to_end{false};
    bool guard_went_on_after_end = false;
    OwnerThread updater_main_thread;
    std::future<bool> result = updater_main_thread.Start([&] {
      const bool running = IsApplicationRunning(startup_mutex);
      guard_went_on_after_end = application_told_to_end;
      return running;
    });
    ASSERT_TRUE(WaitUntilThreadsWaitForMutexes(1)) << "the guard never waited for the start-up mutex";
    EXPECT_TRUE(StillRunning(result)) << "the guard went on while the mutex was held";
    application_told_to_end = true;
    application.End();
    EXPECT_FALSE(result.get());
    EXPECT_TRUE(guard_went_on_after_end);
    // Released or abandoned, the guard's thread owns the mutex now.
    EXPECT_TRUE(updater_main_thread.Run([this] { return pf::ReleaseMutex(startup_mutex); }));
  }
}

TEST_F(GuardTest, StartUpWaitOnTheGuardsMutexPassesAndLeavesTheGuardsHold) {
  OwnerThread updater_main_thread;
  ASSERT_FALSE(RunGuard(updater_main_thread));
  EXPECT_TRUE(updater_main_thread.Run([] { return WaitForApplicationMutex(kStartUpMutexName, 0); }))
      << "the thread that owns the mutex must pass at once, limit or none";
  // Exactly the guard's hold is left: one release gives it back, a second finds none.
  EXPECT_TRUE(updater_main_thread.Run([this] { return pf::ReleaseMutex(startup_mutex); }));
  EXPECT_FALSE(updater_main_thread.Run([this] { return pf::ReleaseMutex(startup_mutex); }));
}

TEST(ApplicationMutexWaitTest, PassesAMutexThatNobodyHoldsAndKeepsNoHold) {
  const std::string name = "QZTest.free." + std::to_string(std::random_device()());
  const pf::MutexHandle observer = pf::CreateOrOpenMutex(name);
  ASSERT_TRUE(observer.valid());
  EXPECT_TRUE(WaitForApplicationMutex(name));
  EXPECT_FALSE(pf::ReleaseMutex(observer)) << "the wait left a hold behind";
  OwnerThread other;
  EXPECT_EQ(other.Run([&] { return pf::WaitForMutex(observer); }), pf::WaitResult::kAcquired);
  other.Run([&] { EXPECT_TRUE(pf::ReleaseMutex(observer)); });
  pf::CloseMutex(observer);
}

TEST(ApplicationMutexWaitTest, WaitsWhileAnotherProcessHoldsTheRunningMutex) {
  for (const HelperEnding ending : {HelperEnding::kLetGo, HelperEnding::kDieHolding}) {
    HelperProcess application({std::string(kRunningMutexName), ""}, ending);
    ASSERT_TRUE(application.WaitUntilHolding());
    std::atomic<bool> application_told_to_end{false};
    OwnerThread updater_main_thread;
    std::future<int> returned_after_end = updater_main_thread.Start([&] {
      return WaitForApplicationMutex(kRunningMutexName) && application_told_to_end ? 1 : 0;
    });
    ASSERT_TRUE(WaitUntilThreadsWaitForMutexes(1)) << "the wait never began";
    EXPECT_TRUE(StillRunning(returned_after_end)) << "the wait went on while the mutex was held";
    application_told_to_end = true;
    application.End();
    EXPECT_EQ(returned_after_end.get(), 1);
  }
}

// An unattended run waits for the application at most a while. With a limit, the waits
// give up while another process still holds the mutex, hold nothing afterwards (the
// application takes its mutex as usual once the updater has gone), and pass at once, or
// once it lets go, as without one.
TEST(ApplicationMutexWaitTest, ALimitedWaitGivesUpWhileTheApplicationHoldsOn) {
  static constexpr std::uint32_t kLimit = 300;
  HelperProcess application({std::string(kRunningMutexName), ""}, HelperEnding::kLetGo);
  HelperProcess starting({std::string(kStartUpMutexName), ""}, HelperEnding::kLetGo);
  ASSERT_TRUE(application.WaitUntilHolding());
  ASSERT_TRUE(starting.WaitUntilHolding());
  OwnerThread updater_main_thread;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(updater_main_thread.Run([] { return WaitForApplicationMutex(kRunningMutexName, kLimit); }));
  EXPECT_FALSE(updater_main_thread.Run([] { return TakeStartUpMutex(kLimit).has_value(); }))
      << "a start-up mutex held elsewhere was taken";
  pf::MutexHandle startup_mutex;
  EXPECT_TRUE(updater_main_thread.Run([&] { return IsApplicationRunning(startup_mutex, kLimit); }))
      << "a start-up mutex held past the limit is an application that runs";
  EXPECT_FALSE(startup_mutex.valid());
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3 * kLimit));
  EXPECT_EQ(pf::ThreadsWaitingForMutexes(), 0);

  application.End();
  starting.End();
  EXPECT_TRUE(updater_main_thread.Run([] { return WaitForApplicationMutex(kRunningMutexName, kLimit); }));
  std::optional<pf::MutexHandle> taken;
  updater_main_thread.Run([&] { taken = TakeStartUpMutex(kLimit); });
  ASSERT_TRUE(taken.has_value());
  EXPECT_TRUE(taken->valid());
  EXPECT_TRUE(updater_main_thread.Run([&] { return pf::ReleaseMutex(*taken); }));
  pf::CloseMutex(*taken);
}

}  // namespace
}  // namespace qz
