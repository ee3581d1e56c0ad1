#include "apply/installation_data_blanking.h"

#include "common/marker_search.h"
#include "common/texts.h"
#include "platform/files.h"

namespace qz {

namespace pf = qz::platform;

namespace {
constexpr std::size_t kPreferredChunk = 256000;
}  // namespace

BlankingResult BlankInstallationDataBlock(std::string_view path, SavedInstallationData& saved) {
  saved = SavedInstallationData{};
  pf::FileHandle file = pf::OpenFile(path, pf::OpenMode::kReadWriteExclusiveExisting);
  if (!file.valid()) {
    ShowRegistrationWarning(
        "The installation data of Orvane could not be prepared for the update: the main "
        "program could not be opened.");
    return BlankingResult::kOpenFailed;
  }
  const MarkerSearch search = SearchMarkerInChunks(file, kPreferredChunk, kInstallationDataMarker);
  if (search.outcome == MarkerSearch::Outcome::kNoBuffer ||
      search.outcome == MarkerSearch::Outcome::kReadFailed) {
    pf::CloseFile(file);
    return BlankingResult::kOpenFailed;
  }
  // A block that would run past the end of the file is not one: writing it would make
  // the file longer. Such a file is left alone, like one without a marker.
  if (search.outcome == MarkerSearch::Outcome::kNotFound ||
      search.position + kInstallationDataSize > pf::FileSize(file)) {
    pf::CloseFile(file);
    return BlankingResult::kDone;
  }

  // Back to the chunk's start, then forward to the marker; keep what is there first.
  pf::SeekFromCurrent(file, -static_cast<std::int32_t>(search.chunk_length));
  pf::SeekFromCurrent(file, static_cast<std::int32_t>(search.offset));
  const auto read = pf::ReadFile(file, saved.bytes.data(), kInstallationDataSize);
  if (!read || *read != kInstallationDataSize ||
      !pf::SeekFromCurrent(file, -static_cast<std::int32_t>(kInstallationDataSize))) {
    pf::CloseFile(file);
    return BlankingResult::kOpenFailed;
  }
  saved.position = search.position;
  saved.saved = true;

  const auto written = pf::WriteFile(file, BlankTemplate().data(), kInstallationDataSize);
  if (!written || *written != kInstallationDataSize) {
    ShowRegistrationWarning(
        "The installation data of Orvane could not be prepared for the update: the main "
        "program could not be written.");
    pf::CloseFile(file);
    return BlankingResult::kWriteFailed;
  }
  pf::FlushFile(file);
  if (!pf::CloseFile(file)) {
    ShowRegistrationWarning(
        "The installation data of Orvane could not be prepared for the update: the main "
        "program could not be closed.");
    return BlankingResult::kCloseFailed;
  }
  return BlankingResult::kDone;
}

bool RestoreInstallationDataBlock(std::string_view path, const SavedInstallationData& saved) {
  if (!saved.saved) return true;
  pf::FileHandle file = pf::OpenFile(path, pf::OpenMode::kReadWriteExclusiveExisting);
  if (!file.valid()) return false;
  bool restored = pf::SeekFromStart(file, static_cast<std::uint32_t>(saved.position));
  if (restored) {
    const auto written = pf::WriteFile(file, saved.bytes.data(), kInstallationDataSize);
    restored = written && *written == kInstallationDataSize;
  }
  pf::FlushFile(file);
  return pf::CloseFile(file) && restored;
}

}  // namespace qz
