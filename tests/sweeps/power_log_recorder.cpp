// The arming updater's power log (power_log.h), natively: set up before main runs when
// QZ_POWER_LOG names a folder. The snapshots are written with the C++ library, never
// through the platform layer, so that writing them neither counts nor meets a fault.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/fault_injection.h"
#include "power_log.h"

namespace qz::sweep {
namespace {

namespace fs = std::filesystem;
namespace pf = qz::platform;

fs::path& LogFolder() {
  static fs::path folder;
  return folder;
}

fs::path& DriveC() {
  static fs::path drive;
  return drive;
}

// Logs the bytes of one file as they are now, under its identity. Written whole under
// another name first: a log that a later crash cut short would model a flush that never was.
void Snapshot(const fs::path& file) {
  const std::optional<std::string> identity = FileIdentity(file);
  if (!identity) return;
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return;
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const fs::path log = LogFolder() / *identity;
  const fs::path partial = LogFolder() / (*identity + ".partial");
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::error_code ignored;
  fs::rename(partial, log, ignored);
}

void OnFlush(std::optional<std::intptr_t> flushed_file) {
  if (flushed_file) {
    Snapshot("/proc/self/fd/" + std::to_string(*flushed_file));
    return;
  }
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(DriveC(), error); !error && entry != fs::recursive_directory_iterator();
       entry.increment(error)) {
    if (entry->is_regular_file(error) && !entry->is_symlink(error)) Snapshot(entry->path());
  }
}

struct LogFromEnvironment {
  LogFromEnvironment() {
    const char* folder = std::getenv("QZ_POWER_LOG");
    const char* prefix = std::getenv("WINEPREFIX");
    if (folder == nullptr || *folder == '\0' || prefix == nullptr) return;
    LogFolder() = folder;
    DriveC() = fs::path(prefix) / "drive_c";
    fs::create_directories(LogFolder());
    pf::ObserveFlushes(OnFlush);
  }
};

const LogFromEnvironment log_from_environment;

}  // namespace
}  // namespace qz::sweep
