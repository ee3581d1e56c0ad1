// The payload: the package's file records one after another, each a 4-byte little-endian
// length and that many bytes. The updater writes record k (from 0) into the chunk file
// "temp<k+2>.cab" of its work folder ("temp1.cab" is the manifest), which the manifest's
// entries name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qz {

inline constexpr std::size_t kPayloadLengthFieldSize = 4;
inline constexpr int kFirstChunkNumber = 2;
// The dialog counts the records plus one in 16 bits while the payload is split.
inline constexpr int kMostPayloadRecords = 32766;

// The chunk file of the record at `record_position` (from 0).
[[nodiscard]] std::string ChunkName(int record_position);

// The record position that a chunk name stands for, as the system finds the file: letter
// case does not count, the number is plain decimal. Nothing for any other name.
[[nodiscard]] std::optional<int> ChunkPosition(std::string_view name);

// The first record of a payload, or why there is none.
struct PayloadRecordRead {
  enum class Outcome {
    kRecord,          // `record` holds it, `rest` what follows
    kEnd,             // the payload is empty
    kLengthFieldCut,  // fewer than 4 bytes are left
    kLengthPastEnd,   // the length (`length`) runs past the payload's end
  };
  Outcome outcome = Outcome::kEnd;
  std::uint32_t length = 0;
  std::span<const std::uint8_t> record;
  std::span<const std::uint8_t> rest;
};
[[nodiscard]] PayloadRecordRead ReadPayloadRecord(std::span<const std::uint8_t> payload);

}  // namespace qz
