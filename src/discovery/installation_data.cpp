/*
 * Builds the two fixed templates and swaps the main executable's installation-data block in and
 * out. BlankInstallationDataBlock finds the marker chunk by chunk, keeps the 256 bytes found there
 * in a SavedInstallationData, and writes the blank template over them.
 * RestoreInstallationDataBlock later takes that same record and writes the kept bytes back at the
 * kept position. Failures to open, write or close during blanking show a warning box before their
 * code is returned.
 */
#include "discovery/installation_data.h"

#include <algorithm>
#include <string>

#include "common/marker_search.h"
#include "common/text.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "run/run_state.h"

namespace qz {

namespace pf = qz::platform;

namespace {

constexpr std::size_t kPreferredChunk = 256000;
constexpr std::string_view kWarningCaption = "Orvane Registration Error";

// The 205 characters both templates share.
std::string SharedTemplateHead() {
  std::string head = std::string(kInstallationDataMarker) + "|";
  for (int i = 0; i < 2; ++i) head += "0123456789|";
  head += "01234567890|";
  head += "1234567890|";
  for (int i = 0; i < 12; ++i) head += "01234567890|";
  return head;
}

InstallationDataBlock MakeTemplate(std::string_view tail) {
  InstallationDataBlock block{};  // whatever the text leaves is NUL
  const std::string text = SharedTemplateHead() + std::string(tail);
  // Text longer than the block would be cut to 256 bytes. The verification text is 205 + 50 = 255
  // characters, so its last byte stays NUL; the blank text leaves 51 NUL bytes.
  std::copy_n(text.begin(), std::min(text.size(), block.size()), block.begin());
  return block;
}

void Warn(std::string_view text) {
  pf::ShowMessage(text, kWarningCaption, pf::MessageStyle::kOkWarning);
}

}  // namespace

// Built once, on the first call, and shared by every caller after that.
const InstallationDataBlock& VerificationTemplate() {
  static const InstallationDataBlock block = MakeTemplate(
      "123456789|123456789|123456789|123456789|123456789|");
  return block;
}

const InstallationDataBlock& BlankTemplate() {
  static const InstallationDataBlock block = MakeTemplate("");
  return block;
}

std::optional<std::size_t> FindInstallationDataMarker(const std::uint8_t* data, std::size_t n) {
  return FindMarker(data, n, kInstallationDataMarker);
}

int BlankInstallationDataBlock(SavedInstallationData& saved) {
  // Resetting first means that a failed or skipped blanking leaves `saved` unmarked, so a later
  // restore writes nothing.
  saved = SavedInstallationData{};
  pf::FileHandle file = pf::OpenFile(MainExecutablePath(), pf::OpenMode::kReadWriteExclusiveExisting);
  if (!file.valid()) {
    Warn("The installation data of Orvane could not be prepared for the update: the main "
         "program could not be opened.");
    return kBlankOpenFailed;
  }
  const MarkerSearch search = SearchMarkerInChunks(file, kPreferredChunk, kInstallationDataMarker);
  // No buffer for the search: this returns the open-failure code, but without a warning.
  if (search.outcome == MarkerSearch::Outcome::kNoBuffer) {
    pf::CloseFile(file);
    return kBlankOpenFailed;
  }
  // A block that would run past the end of the file is not one: writing it would make
  // the file longer. Such a file is left alone, like one without a marker.
  if (search.outcome == MarkerSearch::Outcome::kNotFound ||
      search.position + kInstallationDataSize > pf::FileSize(file)) {
    pf::CloseFile(file);
    return 0;
  }

  // Back to the chunk's start, then forward to the marker; keep what is there first.
  pf::SeekFromCurrent(file, -static_cast<std::int32_t>(search.chunk_length));
  // The search leaves the file pointer at the end of the chunk that held the marker. For a marker
  // at offset 1000 of a 256000-byte chunk, the pointer goes back 256000 bytes, then forward 1000.
  pf::SeekFromCurrent(file, static_cast<std::int32_t>(search.offset));
  const auto read = pf::ReadFile(file, saved.bytes.data(), kInstallationDataSize);
  // The read moved the pointer 256 bytes past the block, so the pointer is stepped back for the
  // write to land on it.
  if (!read || *read != kInstallationDataSize ||
      !pf::SeekFromCurrent(file, -static_cast<std::int32_t>(kInstallationDataSize))) {
    pf::CloseFile(file);
    return kBlankOpenFailed;
  }
  // Marked as saved only once the original bytes are read whole, and before the write. A write
  // that fails partway can then still be undone.
  saved.position = search.position;
  saved.saved = true;

  const auto written = pf::WriteFile(file, BlankTemplate().data(), kInstallationDataSize);
  if (!written || *written != kInstallationDataSize) {
    Warn("The installation data of Orvane could not be prepared for the update: the main "
         "program could not be written.");
    pf::CloseFile(file);
    return kBlankWriteFailed;
  }
  // Flushed before the close, so that a close failure is the last thing reported.
  pf::FlushFile(file);
  if (!pf::CloseFile(file)) {
    Warn("The installation data of Orvane could not be prepared for the update: the main "
         "program could not be closed.");
    return kBlankCloseFailed;
  }
  return 0;
}

bool RestoreInstallationDataBlock(const SavedInstallationData& saved) {
  if (!saved.saved) return true;
  pf::FileHandle file = pf::OpenFile(MainExecutablePath(), pf::OpenMode::kReadWriteExclusiveExisting);
  if (!file.valid()) return false;
  // The position is narrowed to 32 bits for the seek.
  bool restored = pf::SeekFromStart(file, static_cast<std::uint32_t>(saved.position));
  if (restored) {
    const auto written = pf::WriteFile(file, saved.bytes.data(), kInstallationDataSize);
    restored = written && *written == kInstallationDataSize;
  }
  // The file is flushed and closed even after a failed seek or write. The result is true only when
  // both the write and the close succeeded.
  pf::FlushFile(file);
  return pf::CloseFile(file) && restored;
}

}  // namespace qz
