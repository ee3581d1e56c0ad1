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
    static_cast<void>(pf::CloseFile(file));  // read only so far
    return BlankingResult::kOpenFailed;
  }
  // A block that would run past the end of the file is not one: writing it would make
  // the file longer. Such a file is left alone, like one without a marker.
  if (search.outcome == MarkerSearch::Outcome::kNotFound ||
      search.position + kInstallationDataSize > pf::FileSize(file)) {
    static_cast<void>(pf::CloseFile(file));  // read only
    return BlankingResult::kDone;
  }

  // Back to the chunk's start, then forward to the marker; keep what is there first. A
  // seek that fails would blank other bytes of the program: nothing is written then.
  const auto read = pf::SeekFromCurrent(file, -static_cast<std::int32_t>(search.chunk_length)) &&
                            pf::SeekFromCurrent(file, static_cast<std::int32_t>(search.offset))
                        ? pf::ReadFile(file, saved.bytes.data(), kInstallationDataSize)
                        : std::nullopt;
  if (!read || *read != kInstallationDataSize ||
      !pf::SeekFromCurrent(file, -static_cast<std::int32_t>(kInstallationDataSize))) {
    static_cast<void>(pf::CloseFile(file));  // nothing written
    return BlankingResult::kOpenFailed;
  }
  saved.position = search.position;
  saved.saved = true;

  const auto written = pf::WriteFile(file, BlankTemplate().data(), kInstallationDataSize);
  if (!written || *written != kInstallationDataSize) {
    ShowRegistrationWarning(
        "The installation data of Orvane could not be prepared for the update: the main "
        "program could not be written.");
    static_cast<void>(pf::CloseFile(file));  // the write's failure is the one reported
    return BlankingResult::kWriteFailed;
  }
  // The file's original is kept aside on the disk already; the commit flushes the file.
  static_cast<void>(pf::FlushFile(file));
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
  // As for the blanking: the file's original is kept aside on the disk.
  static_cast<void>(pf::FlushFile(file));
  return pf::CloseFile(file) && restored;
}

}  // namespace qz
