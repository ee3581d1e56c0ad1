// Independent pieces of work done on several threads, their results taken in order: the
// tool's per-file decisions are independent of one another, while what it shows and
// writes keeps the order of the changes.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qz::package_tool {

// The threads to work on: QZPACKAGE_THREADS when it is a number from 1 to 64, else one per
// processor the machine reports, at most eight (each piece holds whole files in memory).
inline unsigned WorkThreads() {
  if (const char* given = std::getenv("QZPACKAGE_THREADS")) {
    const int threads = std::atoi(given);
    if (threads >= 1 && threads <= 64) return static_cast<unsigned>(threads);
  }
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

// Runs work(i) for every i below `count` on up to `threads` threads and hands each result
// to take(i, result) on the calling thread, in the order of i, as soon as it and every
// result before it are there. An exception from work(i) is thrown here in i's turn, after
// the threads have ended; no piece starts after one has failed.
template <typename Result>
void RunInOrder(std::size_t count, unsigned threads, const std::function<Result(std::size_t)>& work,
                const std::function<void(std::size_t, Result&&)>& take) {
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<std::optional<Result>> results(count);
  std::vector<std::exception_ptr> failures(count);
  std::vector<bool> done(count, false);
  std::size_t next = 0;
  bool failed = false;

  const auto worker = [&] {
    for (;;) {
      std::size_t i;
      {
        const std::lock_guard lock(mutex);
        if (failed || next == count) return;
        i = next++;
      }
      std::optional<Result> result;
      std::exception_ptr failure;
      try {
        result.emplace(work(i));
      } catch (...) {
        failure = std::current_exception();
      }
      const std::lock_guard lock(mutex);
      results[i] = std::move(result);
      failures[i] = failure;
      failed = failed || failure != nullptr;
      done[i] = true;
      finished.notify_all();
    }
  };
  std::vector<std::thread> pool;
  const unsigned used = static_cast<unsigned>(std::min<std::size_t>(std::max(threads, 1u), count));
  for (unsigned t = 0; t < used; ++t) pool.emplace_back(worker);

  std::exception_ptr failure;
  for (std::size_t i = 0; i < count && !failure; ++i) {
    std::optional<Result> result;
    {
      std::unique_lock lock(mutex);
      // A piece that never started (after a failure) is never done.
      finished.wait(lock, [&] { return done[i] || (failed && i >= next); });
      if (!done[i] || failures[i]) {
        failure = failures[i];
        if (!failure) break;
        continue;
      }
      result = std::move(results[i]);
    }
    try {
      take(i, std::move(*result));
    } catch (...) {
      failure = std::current_exception();
      const std::lock_guard lock(mutex);
      failed = true;
    }
  }
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace qz::package_tool
