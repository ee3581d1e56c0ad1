// Implements the bookkeeping of platform/fault_injection.h for both backends: the armed
// faults and the call counts. Standard C++ only; each backend has just the check at the
// top of its operations and the failure value it returns.
//
// The mutex is taken only while something is armed or counted, so that the updater's
// worker thread and its main thread count into the same numbers without a race; a run
// that arms nothing never reaches it.
#include "platform/fault_injection.h"

#include <cstdlib>
#include <mutex>

namespace qz::platform {

namespace fault_injection_detail {
std::atomic<bool> active{false};
std::atomic<FlushObserver> flush_observer{nullptr};
}  // namespace fault_injection_detail

namespace {

constexpr std::size_t kOperationCount = kFaultOperations.size();

struct Records {
  std::mutex mutex;
  bool counting = false;
  std::array<std::optional<Fault>, kOperationCount> armed{};
  std::array<std::uint32_t, kOperationCount> calls{};
  std::optional<std::array<std::uint32_t, kOperationCount>> calls_at_first_failure;
};

Records& TheRecords() {
  static Records records;
  return records;
}

std::size_t IndexOf(FaultOperation operation) { return static_cast<std::size_t>(operation); }

// Called with the mutex held.
void UpdateActive(const Records& records) {
  bool any_armed = false;
  for (const std::optional<Fault>& fault : records.armed) any_armed = any_armed || fault.has_value();
  fault_injection_detail::active.store(records.counting || any_armed, std::memory_order_relaxed);
}

}  // namespace

void ArmFault(const Fault& fault) {
  Records& records = TheRecords();
  std::lock_guard<std::mutex> lock(records.mutex);
  records.armed[IndexOf(fault.operation)] = fault;
  records.calls[IndexOf(fault.operation)] = 0;
  UpdateActive(records);
}

void DisarmFaults() {
  Records& records = TheRecords();
  std::lock_guard<std::mutex> lock(records.mutex);
  records.armed.fill(std::nullopt);
  UpdateActive(records);
}

void StartCountingCalls() {
  Records& records = TheRecords();
  std::lock_guard<std::mutex> lock(records.mutex);
  records.counting = true;
  records.calls.fill(0);
  UpdateActive(records);
}

void StopCountingCalls() {
  Records& records = TheRecords();
  std::lock_guard<std::mutex> lock(records.mutex);
  records.counting = false;
  UpdateActive(records);
}

std::optional<std::array<std::uint32_t, kFaultOperations.size()>> CallCountsAtFirstFailure() {
  Records& records = TheRecords();
  std::lock_guard<std::mutex> lock(records.mutex);
  return records.calls_at_first_failure;
}

void ObserveFlushes(FlushObserver observer) {
  fault_injection_detail::flush_observer.store(observer, std::memory_order_relaxed);
}

std::uint32_t CallCount(FaultOperation operation) {
  Records& records = TheRecords();
  std::lock_guard<std::mutex> lock(records.mutex);
  return records.calls[IndexOf(operation)];
}

namespace fault_injection_detail {

std::optional<InjectedFailure> CountCall(FaultOperation operation) {
  Records& records = TheRecords();
  std::lock_guard<std::mutex> lock(records.mutex);
  const std::size_t index = IndexOf(operation);
  const std::optional<Fault>& fault = records.armed[index];
  if (!records.counting && !fault) return std::nullopt;
  const std::uint32_t call = ++records.calls[index];
  if (!fault || call < fault->nth) return std::nullopt;
  switch (fault->mode) {
    case FaultMode::kCrash:
      // As a crash does: no destructors, no atexit handlers, no stream flushed.
      std::_Exit(kFaultCrashExitCode);
    case FaultMode::kOnce:
    case FaultMode::kPartial:
      if (call != fault->nth) return std::nullopt;
      break;
    case FaultMode::kAlways:
      break;
    case FaultMode::kHeld:
      if (call - fault->nth >= fault->times) return std::nullopt;
      break;
  }
  if (!records.calls_at_first_failure) records.calls_at_first_failure = records.calls;
  return InjectedFailure{.error = fault->error, .partial = fault->mode == FaultMode::kPartial};
}

}  // namespace fault_injection_detail

}  // namespace qz::platform
