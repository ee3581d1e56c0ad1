#include "apply/build_stamp.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/held_files.h"
#include "common/marker_search.h"
#include "common/texts.h"
#include "format/manifest_format.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/scoped_file.h"

namespace qz {

namespace pf = qz::platform;

namespace {
constexpr std::size_t kPreferredChunk = 64000;
}  // namespace

UpdateResult StampBuildNumber(std::string_view path, int build) {
  // Others may read the file meanwhile, nobody may write it.
  pf::ScopedFile file(
      OpenFileWaitingOutHolds(path, pf::OpenMode::kReadWriteShareReadExisting));
  if (!file.valid()) {
    pf::SimpleBeep();
    ShowRegistrationWarning("Installation Error BUILDNUMBER 116:5");
    // Without a main executable there is nothing to stamp; one that is there and cannot
    // be opened would be left with its old build number in an update called complete.
    return pf::PathExists(path) ? UpdateResult::kStampNotDone : UpdateResult::kComplete;
  }
  // Until the record is written, every way out closes a file that was only read, and the
  // failure is the search's or the seek's.
  const std::optional<BuildRecord> record = FormatBuildRecord(build);
  const MarkerSearch search = SearchMarkerInChunks(file.get(), kPreferredChunk, kBuildMarker);
  if (!record || search.outcome == MarkerSearch::Outcome::kNoBuffer ||
      search.outcome == MarkerSearch::Outcome::kReadFailed) {
    return UpdateResult::kStampNotDone;
  }
  if (search.outcome == MarkerSearch::Outcome::kNotFound) return UpdateResult::kComplete;
  // Back to the chunk's start, then forward to the marker. A seek that fails would put the
  // record somewhere else in the program: the stamping is then not done.
  if (!pf::SeekFromCurrent(file.get(), -static_cast<std::int32_t>(search.chunk_length)) ||
      !pf::SeekFromCurrent(file.get(), static_cast<std::int32_t>(search.offset))) {
    return UpdateResult::kStampNotDone;
  }
  if (!pf::WriteAll(file.get(), record->data(), record->size()).ok) {
    ShowRegistrationWarning("Installation Error BUILDNUMBER 198:5");
    return UpdateResult::kStampWriteFailed;  // the write's failure is the one reported
  }
  // The commit puts every destination on the disk before the update counts as complete;
  // this flush only hastens it.
  static_cast<void>(pf::FlushFile(file.get()));
  // The record is in the program only once the close succeeded.
  if (!file.Close()) {
    ShowRegistrationWarning("Installation Error BUILDNUMBER 208:5");
    return UpdateResult::kStampCloseFailed;
  }
  return UpdateResult::kComplete;
}

}  // namespace qz
