/*
 * Runs posted work in order on one thread: Post queues it under lock_ and wakes Serve, which runs
 * each item with the lock released. The destructor sets ending_ and joins.
 */
#include "owner_thread.h"

namespace qz::test {

OwnerThread::OwnerThread() : thread_([this] { Serve(); }) {}

OwnerThread::~OwnerThread() {
  {
    std::lock_guard guard(lock_);
    ending_ = true;
  }
  changed_.notify_one();
  thread_.join();
}

void OwnerThread::Post(std::function<void()> work) {
  {
    std::lock_guard guard(lock_);
    work_.push_back(std::move(work));
  }
  changed_.notify_one();
}

void OwnerThread::Serve() {
  std::unique_lock guard(lock_);
  for (;;) {
    changed_.wait(guard, [this] { return ending_ || !work_.empty(); });
    // Queued work still runs after ending_ is set; only an empty queue ends the loop.
    if (work_.empty()) return;
    std::function<void()> work = std::move(work_.front());
    work_.pop_front();
    guard.unlock();
    work();
    guard.lock();
  }
}

}  // namespace qz::test
