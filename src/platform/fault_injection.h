// Fault injection: one point at the top of each named operation of the platform layer,
// where a test can make the Nth call fail with a chosen system error, or end the process
// there as a crash would, and where it can count the calls a run makes.
//
// ---- For tests and tools only: the updater itself never arms a fault nor counts. ----
// Nothing here reads an environment variable, a file or an option; only a test, or the
// arming updater that the fault sweep runs, calls ArmFault or StartCountingCalls. While
// nothing is armed and nothing is counted, each point costs one relaxed atomic load.
//
// Both backends check the point first thing in their implementation of each operation.
// A failed call does nothing, sets the last error to the armed code (LastError() gives
// it) and returns the failure value that its contract documents: an invalid handle, no
// count, false, a nonzero code (CreateFolder), a negative value (LzRead). A close is the
// exception: it still closes the handle, then reports the failure, so that no test leaks
// one. A crash ends the process with std::_Exit before the call takes effect: no clean-up,
// no buffers flushed, no handler run, the file system as it was before that call.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"  // kErrorDiskFull, the error a fault reports unless told

namespace qz::platform {

// The operations that have a point, each named after what it does to the machine.
enum class FaultOperation {
  kOpen,          // OpenFile
  kRead,          // ReadFile
  kWrite,         // WriteAll (WriteFile goes through it), SetFileLength
  kFlush,         // FlushFile
  kClose,         // CloseFile
  kCopy,          // CopyFile
  kMove,          // MoveFile
  kDelete,        // DeleteFile
  kCreateFolder,  // CreateFolder
  kLzRead,        // LzRead
  kProfileWrite,  // WriteProfileString
  kStartProcess,  // StartProcess
};

inline constexpr std::array<FaultOperation, 12> kFaultOperations = {
    FaultOperation::kOpen,   FaultOperation::kRead,         FaultOperation::kWrite,
    FaultOperation::kFlush,  FaultOperation::kClose,        FaultOperation::kCopy,
    FaultOperation::kMove,   FaultOperation::kDelete,       FaultOperation::kCreateFolder,
    FaultOperation::kLzRead, FaultOperation::kProfileWrite, FaultOperation::kStartProcess,
};

enum class FaultMode {
  kOnce,    // the Nth call fails; the calls after it succeed again
  kAlways,  // the Nth call and every one after it fail
  kCrash,   // the process ends at the Nth call, before it takes effect
  kPartial, // the Nth call takes part of its effect, then fails: a write puts the first
            // half of its bytes down (as a full disk does) and counts them as written,
            // every other operation fails as with kOnce; the calls after it succeed again
  kHeld,    // the Nth call and the `times` - 1 calls after it fail, as calls meet a file that
            // another program holds for a moment (a virus scanner); the calls after them
            // succeed again
};

// The exit code of a process that a crash fault ended.
inline constexpr int kFaultCrashExitCode = 81;

struct Fault {
  FaultOperation operation = FaultOperation::kOpen;
  std::uint32_t nth = 1;  // which call, counting from 1 from when the fault was armed
  FaultMode mode = FaultMode::kOnce;
  std::uint32_t error = kErrorDiskFull;  // what LastError() reports for a failed call
  std::uint32_t times = 1;               // kHeld: how many calls in a row fail
};

// Arms a fault. It replaces the fault armed on the same operation, if any, and starts that
// operation's count again from 0; faults on other operations stay armed.
void ArmFault(const Fault& fault);
// Disarms every fault; the counts stay as they are.
void DisarmFaults();

// Starts counting every operation's calls, all counts from 0. An armed operation is counted
// anyway (from when it was armed), since its fault needs the number.
void StartCountingCalls();
// Stops counting (faults already armed keep counting their own operation).
void StopCountingCalls();
// The calls of an operation counted since counting started or its fault was armed.
[[nodiscard]] std::uint32_t CallCount(FaultOperation operation);

// Every operation's count at the moment an armed fault first made a call fail (counted as
// CallCount counts); nothing while none has. What a run does after that moment (the undoing
// of a failed update, say) is the calls counted beyond these.
[[nodiscard]] std::optional<std::array<std::uint32_t, kFaultOperations.size()>> CallCountsAtFirstFailure();

// What a flush put on the disk, for a sweep that models a power cut: called after each
// flush that went ahead, with the handle's value for FlushFile and with nothing for
// FlushToDisk, which puts whole file systems on the disk. The posix backend reports;
// nothing is called while no observer is set.
using FlushObserver = void (*)(std::optional<std::intptr_t> flushed_file);
void ObserveFlushes(FlushObserver observer);

// The operation's name as a fault is written ("open", "create folder", "LZ read"), and
// back; the name is found without regard to letter case.
[[nodiscard]] std::string_view FaultOperationName(FaultOperation operation);
[[nodiscard]] std::optional<FaultOperation> FaultOperationNamed(std::string_view name);
// A fault as text, "<operation>:<n>:<once|always|crash|partial>:<error>" ("write:3:once:112"),
// or for a hold "<operation>:<n>:held:<error>:<times>" ("move:2:held:32:3"), and back:
// nothing for a text that does not name an operation, a count from 1, a mode and an error
// code (and for a hold, a number of calls from 1).
[[nodiscard]] std::string FaultText(const Fault& fault);
[[nodiscard]] std::optional<Fault> ParseFault(std::string_view text);

// ---- For the backends: the point itself. ----

// How a call that is to fail fails.
struct InjectedFailure {
  std::uint32_t error = 0;  // what LastError() reports
  bool partial = false;     // the call takes part of its effect first (FaultMode::kPartial)
};

namespace fault_injection_detail {
// True while a fault is armed or calls are counted.
extern std::atomic<bool> active;
extern std::atomic<FlushObserver> flush_observer;
// Counts the call; ends the process for a crash; how the call fails, or nothing.
[[nodiscard]] std::optional<InjectedFailure> CountCall(FaultOperation operation);
}  // namespace fault_injection_detail

// The point at the top of an operation: nothing when the call goes ahead, else how the
// call fails (InjectedFailureOf, for the write, which can fail part-way) or just the
// system error code it fails with (InjectedFault, for every other operation). Ends the
// process when the call is to crash.
[[nodiscard]] inline std::optional<InjectedFailure> InjectedFailureOf(FaultOperation operation) {
  if (!fault_injection_detail::active.load(std::memory_order_relaxed)) return std::nullopt;
  return fault_injection_detail::CountCall(operation);
}
// Tells the flush observer, if any, that a flush went ahead.
inline void ReportFlush(std::optional<std::intptr_t> flushed_file) {
  if (const FlushObserver observer = fault_injection_detail::flush_observer.load(std::memory_order_relaxed)) {
    observer(flushed_file);
  }
}

[[nodiscard]] inline std::optional<std::uint32_t> InjectedFault(FaultOperation operation) {
  const std::optional<InjectedFailure> failure = InjectedFailureOf(operation);
  if (!failure) return std::nullopt;
  return failure->error;
}

}  // namespace qz::platform
