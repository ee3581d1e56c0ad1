// The run's process-wide values, in one place.
//
// The main thread fills the folders, the manifest path and the backup choice before the
// worker starts; afterwards they are only read. The current entry and the finish state
// are written by one thread while the other reads them: they are relaxed atomics, which
// keeps the behaviour of a plain value without a data race.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/resources.h"
#include "platform/named_mutex.h"

namespace qz {

// A value written by one thread and read by another, with no ordering beyond its own.
template <typename T>
class SharedValue {
 public:
  SharedValue() = default;
  explicit SharedValue(T value) : value_(value) {}
  T get() const { return value_.load(std::memory_order_relaxed); }
  void set(T value) { value_.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<T> value_{};
};

// Folder buffers hold at most 1023 characters.
inline constexpr std::size_t kFolderBufferSize = 1024;

// The installation's folders and the updater's own. An empty text means the folder is
// absent. The work and backup folders end in "\"; the others do not.
struct UpdateFolders {
  std::string application;
  std::string tools;
  std::string user;
  std::string help;
  std::string template_folder;
  std::string filters;
  std::string dictionaries;
  std::string extras;
  std::string color_inks;
  std::string color_profiles;
  std::string tutorial;
  std::string wizards;
  std::string work;
  std::string backup;
};

struct ProgressState {
  SharedValue<std::int16_t> current_entry;
  SharedValue<std::int16_t> total_entries;
  std::string status_text;  // main thread only
  std::uint32_t last_refresh_tick = 0;  // main thread only
};

inline constexpr int kFinishStateRunning = 0;
inline constexpr int kFinishStateDone = 99;

struct RunFlags {
  bool backup_enabled = false;
  SharedValue<int> finish_state;
};

struct RunState {
  UpdateFolders folders;
  std::string manifest_path;  // work folder + "temp1.cab"
  ProgressState progress;
  RunFlags flags;
  // The dialog's count line format (string 101), loaded at run initialisation.
  std::string count_format;
  int variant_number = 200;
  // The payload resource as staging located it (empty when it was not found); the
  // payload split uses it once.
  platform::DataResource payload_resource;
  // The application's start-up mutex, owned by the main thread from the running-application
  // guard until the process ends; never closed.
  platform::MutexHandle startup_mutex;
};

// The one run of this process.
RunState& TheRun();

// The main executable: the application folder followed by "\Orvane7.exe".
std::string MainExecutablePath();

// Puts the run back to its starting values (for a new run in the same process: tests).
void ResetRun();

}  // namespace qz
