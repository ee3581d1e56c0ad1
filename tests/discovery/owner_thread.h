// A thread that stays alive to own what it takes. Mutex ownership belongs to a thread, and
// the guard keeps the start-up mutex for its thread until the process ends: running it on
// a thread of its own lets each test end that ownership by ending the thread (the mutex
// is then abandoned, which the next owner counts as acquired).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace qz::test {

class OwnerThread {
 public:
  OwnerThread();
  // Ends the thread once the work handed to it is done.
  ~OwnerThread();
  OwnerThread(const OwnerThread&) = delete;
  OwnerThread& operator=(const OwnerThread&) = delete;

  // Runs `work` on the thread; the future tells when it is done and what it gave.
  template <typename Work>
  auto Start(Work work) -> std::future<decltype(work())> {
    auto task = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
    auto done = task->get_future();
    Post([task] { (*task)(); });
    return done;
  }

  // Runs `work` on the thread and waits for its result.
  template <typename Work>
  auto Run(Work work) -> decltype(work()) {
    return Start(std::move(work)).get();
  }

 private:
  void Post(std::function<void()> work);
  void Serve();

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> work_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace qz::test
