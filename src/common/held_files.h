// File operations that wait out another program's brief hold on a file.
//
// On Windows a virus scanner or the search indexer opens each file that was just written,
// and often each file about to be run or renamed, for a moment; a move, a deletion, a copy
// or an open that meets that moment fails with a sharing violation (or a lock violation, or
// access denied for a file whose deletion is pending). Such a failure is not the file's: the
// operation is tried again after a pause that starts at 25 ms and doubles, for at most 2 s of
// pauses per operation and 60 s in the whole run (kHoldPatience); then it fails as it
// would have, and "RegLog.txt" of the temporary folder gets a line naming the file and,
// where the platform can tell, the programs that hold it:
//
//   File In Use: C:\Orvane\Filters\Sharpen.flt, held by Antivirus Service (process 1234)
//
// ("Access Denied: <path>" for a file that stayed refused with access denied, which may also
// have a cause of its own). A call that meets no hold costs nothing more than the operation
// itself. Failures for any other reason (a missing file, a full disk, access denied where no
// file stands at the name or a folder does) come back at once, as they did.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/files.h"

namespace qz {

struct HoldPatience {
  std::uint32_t first_pause_ms = 25;
  std::uint32_t per_operation_ms = 2000;  // pauses before giving up one operation
  std::uint64_t per_run_ms = 60000;       // pauses of all operations of the process together
};
inline constexpr HoldPatience kHoldPatience{};

// The pause before the next try of an operation that met a hold, given the pauses it made
// already and those the run made in all; nothing when it is to give up. Each pause is as
// long as all before it together and the first (so they double), cut to what is left of
// either bound: with kHoldPatience, 25, 50, 100, 200, 400, 800 and 425 ms, eight tries.
[[nodiscard]] std::optional<std::uint32_t> PauseBeforeNextTry(const HoldPatience& patience,
                                                              std::uint32_t waited_on_operation_ms,
                                                              std::uint64_t waited_in_run_ms);

// Whether a failure's system error is one that another program's hold gives.
enum class HoldErrors {
  kSharingOrAccess,  // a sharing or lock violation, or access denied
  kSharingOnly,      // a sharing or lock violation: for a call where access denied has a
                     // cause of its own that waiting does not change (a read-only file)
};
[[nodiscard]] bool IsHoldError(std::uint32_t error, HoldErrors which);

// The platform's operations, waiting out holds (platform/files.h tells what each does).
// After a failure LastError() tells why, as the platform call's own failure does.
[[nodiscard]] platform::FileHandle OpenFileWaitingOutHolds(std::string_view path, platform::OpenMode mode,
                                                           HoldErrors which = HoldErrors::kSharingOrAccess);
[[nodiscard]] bool MoveFileWaitingOutHolds(std::string_view from, std::string_view to);
[[nodiscard]] bool DeleteFileWaitingOutHolds(std::string_view path);
[[nodiscard]] bool CopyFileWaitingOutHolds(std::string_view from, std::string_view to, bool overwrite);
// CopyFileAsNew: whatever is at `to` goes first (a deletion that fails is not waited for:
// the copy then fails, and tells why).
[[nodiscard]] bool CopyFileAsNewWaitingOutHolds(std::string_view from, std::string_view to);
[[nodiscard]] bool WriteProfileStringWaitingOutHolds(std::string_view section, std::string_view key,
                                                     std::string_view value, std::string_view path);

// The opening of a log of the updater's own: waits out holds as the others do, but a log
// that stays held is not noted in a log.
[[nodiscard]] platform::FileHandle OpenLogWaitingOutHolds(std::string_view path);

}  // namespace qz
