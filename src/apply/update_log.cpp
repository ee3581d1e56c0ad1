#include "apply/update_log.h"

#include "platform/files.h"

namespace qz {

namespace pf = qz::platform;

void AppendLogLine(std::string_view log_path, std::string_view line) {
  pf::FileHandle log = pf::OpenFile(log_path, pf::OpenMode::kWriteExclusiveOpenAlways);
  if (!log.valid()) return;
  pf::SeekFromStart(log, pf::FileSize(log));
  pf::WriteFile(log, line.data(), static_cast<std::uint32_t>(line.size()));
  pf::CloseFile(log);
}

}  // namespace qz
