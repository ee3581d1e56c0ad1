#include "apply/discard_file.h"

#include <cstdint>

#include "common/held_files.h"
#include "platform/files.h"

namespace qz {

namespace pf = qz::platform;

namespace {

bool IsGone(std::uint32_t error) { return error == pf::kErrorFileNotFound || error == pf::kErrorPathNotFound; }

}  // namespace

bool DiscardFile(const std::string& path) {
  // The deletion comes first: nearly every file discarded exists and is writable, and a
  // lookup and an attribute change before each would double the cost of a large update's
  // commit.
  if (pf::DeleteFile(path)) return true;
  const std::uint32_t error = pf::LastError();
  if (IsGone(error)) return true;
  // A read-only file refuses the deletion for a cause of its own, which waiting does not
  // change: its attribute goes first. Whether it could be cleared, the next deletion tells,
  // which then waits out another program's brief hold.
  if (error == pf::kErrorAccessDenied) static_cast<void>(pf::SetAttributesNormal(path));
  if (DeleteFileWaitingOutHolds(path) || IsGone(pf::LastError())) return true;
  return !pf::PathExists(path);
}

}  // namespace qz
