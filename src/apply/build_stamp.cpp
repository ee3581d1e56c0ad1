#include "apply/build_stamp.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/marker_search.h"
#include "common/text.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "run/run_state.h"

namespace qz {

namespace pf = qz::platform;

namespace {
constexpr std::size_t kPreferredChunk = 64000;
constexpr std::string_view kWarningCaption = "Orvane Registration Error";

void Warn(std::string_view text) {
  pf::ShowMessage(text, kWarningCaption, pf::MessageStyle::kOkWarning);
}
}  // namespace

std::optional<BuildRecord> FormatBuildRecord(int build) {
  if (build < 0 || build > 32767) return std::nullopt;
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05d", build);
  BuildRecord record{};  // the last byte stays NUL
  std::copy(kBuildMarker.begin(), kBuildMarker.end(), record.begin());
  std::copy(digits, digits + 5, record.begin() + kBuildMarker.size());
  return record;
}

int StampBuildNumber(int build) {
  const std::string path = MainExecutablePath();
  // Others may read the file meanwhile, nobody may write it.
  pf::FileHandle file = pf::OpenFile(path, pf::OpenMode::kReadWriteShareReadExisting);
  if (!file.valid()) {
    pf::SimpleBeep();
    Warn("Installation Error BUILDNUMBER 116:5");
    return 0;
  }
  const std::optional<BuildRecord> record = FormatBuildRecord(build);
  const MarkerSearch search = SearchMarkerInChunks(file, kPreferredChunk, kBuildMarker);
  if (!record || search.outcome == MarkerSearch::Outcome::kNoBuffer) {
    pf::CloseFile(file);
    return kStampNoBuffer;
  }
  if (search.outcome == MarkerSearch::Outcome::kNotFound) {
    pf::CloseFile(file);
    return 0;
  }
  // Back to the chunk's start, then forward to the marker.
  pf::SeekFromCurrent(file, -static_cast<std::int32_t>(search.chunk_length));
  pf::SeekFromCurrent(file, static_cast<std::int32_t>(search.offset));
  const auto written = pf::WriteFile(file, record->data(), record->size());
  if (!written || *written != record->size()) {
    Warn("Installation Error BUILDNUMBER 198:5");
    pf::CloseFile(file);
    return kStampWriteFailed;
  }
  pf::FlushFile(file);
  if (!pf::CloseFile(file)) {
    Warn("Installation Error BUILDNUMBER 208:5");
    return kStampCloseFailed;
  }
  return 0;
}

}  // namespace qz
