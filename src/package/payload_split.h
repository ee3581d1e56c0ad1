// The payload split: every record of the payload resource written into its own chunk
// file in the work folder, while the progress dialog's bar follows.
//
// The payload is a sequence of records, each a 4-byte little-endian length and that many
// bytes (one SZDD-compressed file), filling the resource exactly. The record at position
// k (from 0) becomes the chunk file "temp<k+2>.cab".
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "common/progress_state.h"
#include "package/staged_files.h"
#include "platform/resources.h"

namespace qz {

// Moves the dialog's bar straight to a position: no message loop runs during the split.
using MoveProgressBarTo = std::function<void(int position)>;

// Splits the payload resource that staging located. True when every record was written;
// false after a message box (caption "Orvane Patch") when the resource is missing
// ("Error Opening main File"), cannot be loaded ("Error main Allocation"), or its bytes
// cannot be had, or when the split of its bytes fails as below.
[[nodiscard]] bool SplitPayload(platform::DataResource payload, std::string_view work_folder, StagedFiles& staged,
                  ProgressState& progress, const MoveProgressBarTo& move_bar);

// Splits a payload held in memory. Sets the current entry to 0 and the total entries to
// the package's chunk total, counts the current entry up by one per chunk written (and
// moves the bar with it), and sets it back to 0 at the end. Fails, after one message box,
// when a record's length is cut short or runs past the end of the payload ("Error reading
// main File": nothing past the end is read and no chunk is made for that record), when a
// chunk file cannot be created ("Error creating temp File"), or when fewer bytes than the
// record's length were written ("Error writting temp File"; that chunk is removed). The
// chunks written before a failure stay. Each chunk written is added to `staged` with its
// record's bytes, which must outlive it.
[[nodiscard]] bool SplitPayloadBytes(std::span<const std::uint8_t> payload, std::string_view work_folder,
                       StagedFiles& staged, ProgressState& progress, const MoveProgressBarTo& move_bar);

}  // namespace qz
