#include "common/update_log.h"

#include "common/held_files.h"
#include "platform/files.h"
#include "platform/scoped_file.h"

namespace qz {

namespace pf = qz::platform;

void AppendLogLine(std::string_view log_path, std::string_view line) {
  pf::ScopedFile log(OpenLogWaitingOutHolds(log_path));
  if (!log.valid()) return;
  // A log line is written where it can be; a log that cannot take it is not the update's
  // failure, so nothing past the open is reported. A line that cannot be put at the end is
  // not written over what is there.
  const std::uint32_t end = pf::FileSize(log.get());
  if (!pf::SeekFromStart(log.get(), end)) return;
  const pf::WriteResult written = pf::WriteAll(log.get(), line.data(), static_cast<std::uint32_t>(line.size()));
  // A line cut short (a disk that filled up) would run into the next line written: the
  // backup list would then name a file the updater never made. What landed of it goes again,
  // so the log holds whole lines only; when even that fails, the torn line stays.
  if (!written.ok && written.written != 0) static_cast<void>(pf::SetFileLength(log.get(), end));
}

}  // namespace qz
