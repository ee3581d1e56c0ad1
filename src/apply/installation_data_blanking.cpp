#include "apply/installation_data_blanking.h"

#include "common/held_files.h"
#include "common/marker_search.h"
#include "common/texts.h"
#include "platform/files.h"
#include "platform/scoped_file.h"

namespace qz {

namespace pf = qz::platform;

namespace {
constexpr std::size_t kPreferredChunk = 256000;
}  // namespace

BlankingResult BlankInstallationDataBlock(std::string_view path, SavedInstallationData& saved) {
  saved = SavedInstallationData{};
  pf::ScopedFile file(
      OpenFileWaitingOutHolds(path, pf::OpenMode::kReadWriteExclusiveExisting));
  if (!file.valid()) {
    ShowRegistrationWarning(
        "The installation data of Orvane could not be prepared for the update: the main "
        "program could not be opened.");
    return BlankingResult::kOpenFailed;
  }
  // Until the template is written, every way out closes a file that was only read.
  const MarkerSearch search = SearchMarkerInChunks(file.get(), kPreferredChunk, kInstallationDataMarker);
  if (search.outcome == MarkerSearch::Outcome::kNoBuffer ||
      search.outcome == MarkerSearch::Outcome::kReadFailed) {
    return BlankingResult::kOpenFailed;
  }
  // A block that would run past the end of the file is not one: writing it would make
  // the file longer. Such a file is left alone, like one without a marker.
  if (search.outcome == MarkerSearch::Outcome::kNotFound ||
      search.position + kInstallationDataSize > pf::FileSize(file.get())) {
    return BlankingResult::kDone;
  }

  // Back to the chunk's start, then forward to the marker; keep what is there first. A
  // seek that fails would blank other bytes of the program: nothing is written then.
  if (!pf::SeekFromCurrent(file.get(), -static_cast<std::int32_t>(search.chunk_length)) ||
      !pf::SeekFromCurrent(file.get(), static_cast<std::int32_t>(search.offset)) ||
      !pf::ReadExact(file.get(), saved.bytes.data(), kInstallationDataSize) ||
      !pf::SeekFromCurrent(file.get(), -static_cast<std::int32_t>(kInstallationDataSize))) {
    return BlankingResult::kOpenFailed;
  }
  saved.position = search.position;
  saved.saved = true;

  if (!pf::WriteAll(file.get(), BlankTemplate().data(), kInstallationDataSize).ok) {
    ShowRegistrationWarning(
        "The installation data of Orvane could not be prepared for the update: the main "
        "program could not be written.");
    return BlankingResult::kWriteFailed;  // the write's failure is the one reported
  }
  // The file's original is kept aside on the disk already; the commit flushes the file.
  static_cast<void>(pf::FlushFile(file.get()));
  // The template is in the program only once the close succeeded.
  if (!file.Close()) {
    ShowRegistrationWarning(
        "The installation data of Orvane could not be prepared for the update: the main "
        "program could not be closed.");
    return BlankingResult::kCloseFailed;
  }
  return BlankingResult::kDone;
}

bool RestoreInstallationDataBlock(std::string_view path, const SavedInstallationData& saved) {
  if (!saved.saved) return true;
  pf::ScopedFile file(
      OpenFileWaitingOutHolds(path, pf::OpenMode::kReadWriteExclusiveExisting));
  if (!file.valid()) return false;
  const bool restored = pf::SeekFromStart(file.get(), static_cast<std::uint32_t>(saved.position)) &&
                        pf::WriteAll(file.get(), saved.bytes.data(), kInstallationDataSize).ok;
  // As for the blanking: the file's original is kept aside on the disk.
  static_cast<void>(pf::FlushFile(file.get()));
  return file.Close() && restored;
}

}  // namespace qz
