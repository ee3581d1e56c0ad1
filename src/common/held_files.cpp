#include "common/held_files.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "common/product.h"
#include "common/update_log.h"
#include "platform/file_holders.h"
#include "platform/process.h"
#include "platform/profile.h"

namespace qz {

namespace pf = qz::platform;

namespace {

// The pauses the process has made for holds, all operations and threads together.
std::atomic<std::uint64_t> waited_in_run_ms{0};

// Whether a failed operation's file is noted in the log when it stays held.
enum class Noting { kNote, kSilent };

// Whether access denied at the name may be a hold: only where a file stands (a file whose
// deletion is pending stands there too). Nothing at the name (a folder that may not be
// written, a read-only volume) or a folder there refuses for good.
bool MayBeHeld(std::string_view path) {
  const pf::NameKind kind = pf::KindOfName(path);
  return kind != pf::NameKind::kNothing && kind != pf::NameKind::kPlainFolder;
}

// The line that tells that a file stayed held, with the programs that hold it (of both
// names of a move or a copy), when the platform can tell. Access denied may also have a
// cause of the file's own (a read-only file, the file's permissions): it is said as it is.
void NoteHeldFile(std::uint32_t error, std::string_view path, std::string_view other_path) {
  std::vector<std::string> holders = pf::ProgramsHoldingFile(path);
  if (!other_path.empty()) {
    for (std::string& holder : pf::ProgramsHoldingFile(other_path)) {
      if (std::find(holders.begin(), holders.end(), holder) == holders.end()) holders.push_back(std::move(holder));
    }
  }
  std::string line =
      (error == pf::kErrorAccessDenied ? "Access Denied: " : "File In Use: ") + std::string(path);
  for (std::size_t i = 0; i < holders.size(); ++i) line += (i == 0 ? ", held by " : ", ") + holders[i];
  AppendLogLine(pf::TempFolder() + std::string(kErrorLogName), line + "\r\n");
}

// Tries `attempt` (true when it succeeded) until it succeeds, fails for another reason than
// a hold, or the patience ends; the last failure's error stays what LastError() gives.
template <typename Attempt>
bool TryWaitingOutHolds(Attempt attempt, HoldErrors which, Noting noting, std::string_view path,
                        std::string_view other_path = {}) {
  std::uint32_t waited_on_operation_ms = 0;
  for (;;) {
    if (attempt()) return true;
    const std::uint32_t error = pf::LastError();
    if (!IsHoldError(error, which)) return false;
    if (error == pf::kErrorAccessDenied && !MayBeHeld(path)) return false;
    const std::optional<std::uint32_t> pause =
        PauseBeforeNextTry(kHoldPatience, waited_on_operation_ms, waited_in_run_ms.load());
    if (!pause) {
      if (noting == Noting::kNote) {
        NoteHeldFile(error, path, other_path);
        pf::SetLastError(error);
      }
      return false;
    }
    pf::SleepMilliseconds(*pause);
    waited_on_operation_ms += *pause;
    waited_in_run_ms += *pause;
  }
}

pf::FileHandle OpenWaitingOutHolds(std::string_view path, pf::OpenMode mode, HoldErrors which, Noting noting) {
  pf::FileHandle file;
  TryWaitingOutHolds(
      [&] {
        file = pf::OpenFile(path, mode);
        return file.valid();
      },
      which, noting, path);
  return file;
}

}  // namespace

std::optional<std::uint32_t> PauseBeforeNextTry(const HoldPatience& patience, std::uint32_t waited_on_operation_ms,
                                                std::uint64_t waited_in_run_ms) {
  if (waited_on_operation_ms >= patience.per_operation_ms || waited_in_run_ms >= patience.per_run_ms) {
    return std::nullopt;
  }
  const std::uint64_t doubled = std::uint64_t{waited_on_operation_ms} + patience.first_pause_ms;
  const std::uint64_t left = std::min<std::uint64_t>(patience.per_operation_ms - waited_on_operation_ms,
                                                     patience.per_run_ms - waited_in_run_ms);
  return static_cast<std::uint32_t>(std::min(doubled, left));
}

bool IsHoldError(std::uint32_t error, HoldErrors which) {
  constexpr std::uint32_t kErrorLockViolation = 33;
  if (error == pf::kErrorSharingViolation || error == kErrorLockViolation) return true;
  return which == HoldErrors::kSharingOrAccess && error == pf::kErrorAccessDenied;
}

pf::FileHandle OpenFileWaitingOutHolds(std::string_view path, pf::OpenMode mode, HoldErrors which) {
  return OpenWaitingOutHolds(path, mode, which, Noting::kNote);
}

pf::FileHandle OpenLogWaitingOutHolds(std::string_view path) {
  return OpenWaitingOutHolds(path, pf::OpenMode::kWriteExclusiveOpenAlways, HoldErrors::kSharingOrAccess,
                             Noting::kSilent);
}

bool MoveFileWaitingOutHolds(std::string_view from, std::string_view to) {
  return TryWaitingOutHolds([&] { return pf::MoveFile(from, to); }, HoldErrors::kSharingOrAccess, Noting::kNote,
                            from, to);
}

bool DeleteFileWaitingOutHolds(std::string_view path) {
  return TryWaitingOutHolds([&] { return pf::DeleteFile(path); }, HoldErrors::kSharingOrAccess, Noting::kNote,
                            path);
}

bool CopyFileWaitingOutHolds(std::string_view from, std::string_view to, bool overwrite) {
  return TryWaitingOutHolds([&] { return pf::CopyFile(from, to, overwrite); }, HoldErrors::kSharingOrAccess,
                            Noting::kNote, from, to);
}

bool CopyFileAsNewWaitingOutHolds(std::string_view from, std::string_view to) {
  // A name that cannot be cleared fails the copy below, which tells why.
  static_cast<void>(DeleteFileWaitingOutHolds(to));
  return CopyFileWaitingOutHolds(from, to, /*overwrite=*/false);
}

bool WriteProfileStringWaitingOutHolds(std::string_view section, std::string_view key, std::string_view value,
                                       std::string_view path) {
  return TryWaitingOutHolds([&] { return pf::WriteProfileString(section, key, value, path); },
                            HoldErrors::kSharingOrAccess, Noting::kNote, path);
}

}  // namespace qz
