// What the progress dialog shows: written by the start-up sequence, the payload split and
// the manifest walk, read by the dialog's timer refresh.
#pragma once

#include <cstdint>
#include <string>

#include "common/shared_value.h"

namespace qz {

struct ProgressState {
  // Written by the worker thread while the main thread's dialog reads it.
  SharedValue<std::int16_t> current_entry;
  SharedValue<std::int16_t> total_entries;
  std::string status_text;               // main thread only
  std::uint32_t last_refresh_tick = 0;   // main thread only
};

}  // namespace qz
