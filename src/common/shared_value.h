// A value that one thread writes while another reads it.
#pragma once

#include <atomic>

namespace qz {

// Relaxed atomic access: the observable behaviour of a plain value, without a data race.
// The run's current entry and finish state are the two values that cross threads.
template <typename T>
class SharedValue {
 public:
  SharedValue() = default;
  explicit SharedValue(T value) : value_(value) {}
  [[nodiscard]] T get() const { return value_.load(std::memory_order_relaxed); }
  void set(T value) { value_.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<T> value_{};
};

}  // namespace qz
