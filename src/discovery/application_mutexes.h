// The application's two named mutexes, as the updater uses them: the start-up mutex,
// taken by the running-application guard and held until the process ends, so that the
// application cannot start while the update runs; and the waits of the start-up sequence
// until the application has let go of both.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/named_mutex.h"

namespace qz {

// How long a wait for the application may last, in milliseconds; nothing: until it lets
// go. A person at the screen sees the dialog's waiting text and can close the application;
// an unattended run gives up after a while instead of hanging its deployment tool.
using WaitLimit = std::optional<std::uint32_t>;
inline constexpr WaitLimit kNoWaitLimit = std::nullopt;

// Waits until no other process holds the start-up mutex and takes it for the calling
// thread. The handle is handed to the caller, who keeps it open and the mutex held until
// the process ends. An invalid handle when the mutex cannot be opened or waited for;
// nothing when the limit ran out while another process held it (the application starting,
// or another copy of the updater).
[[nodiscard]] std::optional<platform::MutexHandle> TakeStartUpMutex(WaitLimit limit = kNoWaitLimit);

// Waits until no other process holds the named mutex, then gives back this wait's hold
// and closes the handle. A mutex that cannot be created or opened is not waited for. A
// thread that already owns the mutex (the start-up mutex) passes at once. False when the
// limit ran out while another process still held it.
[[nodiscard]] bool WaitForApplicationMutex(std::string_view name, WaitLimit limit = kNoWaitLimit);

}  // namespace qz
