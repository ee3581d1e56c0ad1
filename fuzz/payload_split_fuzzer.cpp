// The payload split over payloads of any shape: a well-formed payload becomes one chunk
// file per record with the record's bytes; a malformed one stops at the record that runs
// past the end, with "Error reading main File", after the chunks before it and without a
// chunk for it. The progress counts the chunks and ends at 0.
//
// Input: the payload.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/progress_state.h"
#include "fuzz_support.h"
#include "package/package_constants.h"
#include "package/payload_split.h"
#include "platform/files.h"
#include "recording_ui.h"

namespace {

namespace pf = qz::platform;
using Records = std::vector<std::span<const std::uint8_t>>;

struct ReferenceSplit {
  Records records;        // the whole records, in order
  bool complete = false;  // false: the record after them is cut short
};

ReferenceSplit SplitRecords(std::span<const std::uint8_t> payload) {
  ReferenceSplit split;
  std::size_t at = 0;
  while (at < payload.size()) {
    if (payload.size() - at < 4) return split;
    const std::uint64_t length = payload[at] | payload[at + 1] << 8 | payload[at + 2] << 16 |
                                 std::uint64_t{payload[at + 3]} << 24;
    at += 4;
    if (length > payload.size() - at) return split;
    split.records.push_back(payload.subspan(at, length));
    at += length;
  }
  split.complete = true;
  return split;
}

std::string ChunkPath(std::size_t record) {
  return qz::fuzz::WorkFolder() + "temp" + std::to_string(record + 2) + ".cab";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> payload(data, size);
  const ReferenceSplit expected = SplitRecords(payload);

  qz::ProgressState progress;
  progress.current_entry.set(-5);
  std::vector<int> bar_positions;
  qz::test::RecordingUi::Reset();
  qz::StagedFiles staged;
  const bool split = qz::SplitPayloadBytes(payload, qz::fuzz::WorkFolder(), staged, progress,
                                           [&](int position) { bar_positions.push_back(position); });

  QZ_FUZZ_CHECK(split == expected.complete);
  QZ_FUZZ_CHECK(progress.current_entry.get() == 0);
  QZ_FUZZ_CHECK(progress.total_entries.get() == qz::kPackageChunkTotal);
  QZ_FUZZ_CHECK(bar_positions.size() == expected.records.size());
  for (std::size_t i = 0; i < bar_positions.size(); ++i) {
    QZ_FUZZ_CHECK(bar_positions[i] == static_cast<std::int16_t>(i + 1));
  }
  const auto shown = qz::test::RecordingUi::Shown();
  QZ_FUZZ_CHECK(shown.size() == (split ? 0u : 1u));
  if (!split) QZ_FUZZ_CHECK(shown[0].text == "Error reading main File" && shown[0].caption == "Orvane Patch");

  for (std::size_t i = 0; i < expected.records.size(); ++i) {
    const std::span<const std::uint8_t> record = expected.records[i];
    QZ_FUZZ_CHECK(qz::fuzz::ReadWholeFile(ChunkPath(i)) == qz::fuzz::Bytes(record.begin(), record.end()));
    // The split remembers each chunk with the record's own bytes, which the walk checks.
    const auto remembered = staged.Find(ChunkPath(i));
    QZ_FUZZ_CHECK(remembered && remembered->data() == record.data() && remembered->size() == record.size());
    QZ_FUZZ_CHECK(pf::DeleteFile(ChunkPath(i)));
  }
  // No chunk for a record cut short.
  QZ_FUZZ_CHECK(!pf::PathExists(ChunkPath(expected.records.size())));
  return 0;
}
