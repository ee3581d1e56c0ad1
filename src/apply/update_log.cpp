#include "apply/update_log.h"

#include "platform/files.h"

namespace qz {

namespace pf = qz::platform;

void AppendLogLine(std::string_view log_path, std::string_view line) {
  pf::FileHandle log = pf::OpenFile(log_path, pf::OpenMode::kWriteExclusiveOpenAlways);
  if (!log.valid()) return;
  // A log line is written where it can be; a log that cannot take it is not the update's
  // failure, so nothing past the open is reported. A line that cannot be put at the end is
  // not written over what is there.
  if (pf::SeekFromStart(log, pf::FileSize(log))) {
    static_cast<void>(pf::WriteFile(log, line.data(), static_cast<std::uint32_t>(line.size())));
  }
  static_cast<void>(pf::CloseFile(log));
}

}  // namespace qz
