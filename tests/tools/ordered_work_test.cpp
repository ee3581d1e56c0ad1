// The package tool's work on several threads: results are taken in order whatever order
// they finish in, and a failure stops the work and comes out in its turn.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ordered_work.h"

namespace qz::package_tool {
namespace {

TEST(RunInOrder, TakesResultsInOrderWhateverOrderTheyFinishIn) {
  for (const unsigned threads : {1u, 2u, 4u, 16u}) {
    std::vector<std::size_t> taken;
    RunInOrder<std::size_t>(
        20, threads,
        [](std::size_t i) {
          // Earlier pieces finish later.
          std::this_thread::sleep_for(std::chrono::milliseconds(i % 4 == 0 ? 3 : 0));
          return i * i;
        },
        [&](std::size_t i, std::size_t&& square) {
          EXPECT_EQ(square, i * i);
          taken.push_back(i);
        });
    std::vector<std::size_t> expected(20);
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
    EXPECT_EQ(taken, expected) << threads << " threads";
  }
  RunInOrder<int>(0, 2, [](std::size_t) -> int { throw std::logic_error("no work"); },
                  [](std::size_t, int&&) { FAIL() << "nothing to take"; });
}

TEST(RunInOrder, AFailureComesOutInItsTurnAfterEverythingBeforeIt) {
  for (const unsigned threads : {1u, 3u}) {
    std::vector<std::size_t> taken;
    std::atomic<std::size_t> started{0};
    EXPECT_THROW(RunInOrder<std::size_t>(
                     1000, threads,
                     [&](std::size_t i) {
                       ++started;
                       if (i == 5) throw std::runtime_error("piece 5");
                       return i;
                     },
                     [&](std::size_t i, std::size_t&&) { taken.push_back(i); }),
                 std::runtime_error);
    EXPECT_EQ(taken, (std::vector<std::size_t>{0, 1, 2, 3, 4})) << threads << " threads";
    // No piece starts once one has failed. On one thread that is exact; on several, the
    // others may finish any number of pieces while the failing one waits to be scheduled,
    // so only the order and the failure are held there.
    if (threads == 1) EXPECT_EQ(started.load(), 6u) << "work went on after the failure";
  }
  // A failure while taking stops the work too.
  EXPECT_THROW(RunInOrder<int>(
                   1000, 2, [](std::size_t) { return 1; },
                   [](std::size_t i, int&&) {
                     if (i == 2) throw std::runtime_error("take 2");
                   }),
               std::runtime_error);
}

}  // namespace
}  // namespace qz::package_tool
