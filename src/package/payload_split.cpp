#include "package/payload_split.h"

#include <string>

#include "common/held_files.h"
#include "common/messages.h"
#include "common/product.h"
#include "format/payload.h"
#include "package/package_constants.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/scoped_file.h"

namespace qz {

namespace pf = qz::platform;

namespace {

void ShowSplitError(std::string_view text) {
  static_cast<void>(ShowUserMessage(text, kPatchCaption, pf::MessageStyle::kOk));  // an OK box: always OK
}

void StartProgress(ProgressState& progress) {
  progress.current_entry.set(0);
  progress.total_entries.set(kPackageChunkTotal);
}

void EndProgress(ProgressState& progress) { progress.current_entry.set(0); }

std::string ChunkPath(std::string_view work_folder, int record_position) {
  return std::string(work_folder) + ChunkName(record_position);
}

// Writes one chunk file; false after its message box.
bool WriteChunk(const std::string& path, std::span<const std::uint8_t> record) {
  pf::ScopedFile chunk(OpenFileWaitingOutHolds(path, pf::OpenMode::kWriteExclusiveCreateNew));
  if (!chunk.valid()) {
    ShowSplitError("Error creating temp File");
    return false;
  }
  // Straight from the resource's bytes, in one write: the payload is never copied.
  if (!pf::WriteAll(chunk.get(), record.data(), static_cast<std::uint32_t>(record.size())).ok) {
    // A chunk cut short (a full disk) is no chunk: it goes, so that a run that stops here
    // leaves nothing of it. Closed first: an open chunk could not be deleted, and the
    // cleaning of the work folder would leave it too. A close or deletion that fails
    // leaves it to that cleaning.
    static_cast<void>(chunk.Close());
    static_cast<void>(pf::DeleteFile(path));
    ShowSplitError("Error writting temp File");
    return false;
  }
  // The walk uses a chunk only when it holds exactly the embedded bytes: its close tells
  // nothing more.
  return true;
}

// Writes every record into its chunk file, counting the current entry up per chunk.
bool WriteChunks(std::span<const std::uint8_t> payload, std::string_view work_folder,
                 StagedFiles& staged, ProgressState& progress, const MoveProgressBarTo& move_bar) {
  for (int record_position = 0;; ++record_position) {
    // A malformed payload stops the split before anything past its end would be read.
    const PayloadRecordRead read = ReadPayloadRecord(payload);
    if (read.outcome == PayloadRecordRead::Outcome::kEnd) break;
    if (read.outcome != PayloadRecordRead::Outcome::kRecord) {
      ShowSplitError("Error reading main File");
      return false;
    }
    const std::string path = ChunkPath(work_folder, record_position);
    if (!WriteChunk(path, read.record)) return false;
    staged.Add(path, read.record);
    payload = read.rest;
    const auto entry = static_cast<std::int16_t>(progress.current_entry.get() + 1);
    progress.current_entry.set(entry);
    move_bar(entry);
  }
  return true;
}

}  // namespace

bool SplitPayloadBytes(std::span<const std::uint8_t> payload, std::string_view work_folder,
                       StagedFiles& staged, ProgressState& progress, const MoveProgressBarTo& move_bar) {
  StartProgress(progress);
  const bool split = WriteChunks(payload, work_folder, staged, progress, move_bar);
  EndProgress(progress);
  return split;
}

bool SplitPayload(pf::DataResource resource, std::string_view work_folder, StagedFiles& staged,
                  ProgressState& progress, const MoveProgressBarTo& move_bar) {
  StartProgress(progress);
  if (!resource.found()) {
    ShowSplitError("Error Opening main File");
    return false;
  }
  const pf::LoadedDataResource loaded = pf::LoadDataResource(resource);
  if (!loaded.loaded()) {
    ShowSplitError("Error main Allocation");
    return false;
  }
  const std::uint32_t size = pf::DataResourceSize(resource);
  const std::uint8_t* bytes = pf::DataResourceBytes(loaded);
  if (bytes == nullptr) {
    ShowSplitError("Error reading main File");
    pf::ReleaseDataResource(loaded);
    return false;
  }
  const bool split = WriteChunks(std::span(bytes, size), work_folder, staged, progress, move_bar);
  pf::ReleaseDataResource(loaded);
  EndProgress(progress);
  return split;
}

}  // namespace qz
