#include "run/startup.h"

#include <cstdint>

#include "common/text.h"
#include "discovery/installed_folders.h"
#include "package/package_constants.h"
#include "package/payload_split.h"
#include "package/preflight.h"
#include "platform/dialog.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/threads.h"
#include "platform/message_box.h"
#include "run/application_mutex.h"
#include "run/backup_folder.h"
#include "run/run_state.h"
#include "run/update_worker.h"
#include "progress/progress_dialog.h"

namespace qz {

namespace pf = qz::platform;

namespace {

constexpr unsigned kTextNoFiles = 109;
constexpr unsigned kTextCannotInitialize = 110;
constexpr unsigned kTextCaption = 105;
constexpr unsigned kTextWaiting = 106;
constexpr unsigned kTextUpdating = 107;
constexpr unsigned kTextBackupQuestion = 111;
constexpr std::size_t kStatusTextBufferSize = 256;
constexpr std::size_t kHandOverBufferSize = 3000;

void ShowText(unsigned id) {
  pf::ShowMessage(pf::LoadText(id), pf::LoadText(kTextCaption), pf::MessageStyle::kOk);
}

void SetStatusText(std::string_view text) {
  TheRun().progress.status_text = CutToBuffer(text, kStatusTextBufferSize);
}

}  // namespace

bool SplitHandOver(std::string_view text, HandOver& hand_over) {
  const std::size_t bracket = text.find(" [");
  if (bracket == std::string_view::npos || text.empty() || text.back() != ']') return false;
  hand_over.manifest_name = std::string(text.substr(0, bracket));
  hand_over.work_folder = std::string(text.substr(bracket + 2, text.size() - 1 - (bracket + 2)));
  return true;
}

void PumpMessagesUntilFinished() {
  pf::Message message;
  for (;;) {
    const pf::FetchResult fetched = pf::FetchMessage(message);
    if (fetched == pf::FetchResult::kQuit) return;
    if (TheRun().flags.finish_state.get() == kFinishStateDone) return;
    if (fetched == pf::FetchResult::kMessage) pf::DispatchMessage(message);
  }
}

int RunUpdater() {
  RunState& run = TheRun();

  std::string hand_over_text;
  if (PreflightAndStage(hand_over_text) != 0) return 0;
  hand_over_text = CutToBuffer(hand_over_text, kHandOverBufferSize);

  pf::PrepareCommonControls();
  if (DiscoverFolders() == 0) {
    ShowText(kTextCannotInitialize);
    return 0;
  }

  HandOver hand_over;
  if (!SplitHandOver(hand_over_text, hand_over)) return 0;
  run.folders.work = CutToBuffer(hand_over.work_folder, kFolderBufferSize);
  run.manifest_path = CutToBuffer(run.folders.work + hand_over.manifest_name, kFolderBufferSize);

  run.progress.total_entries.set(static_cast<std::int16_t>(kPackageChunkTotal));
  SetStatusText("Expanding Files");
  ShowProgressDialog();

  std::int16_t total = 0;
  if (SplitPayload(run.folders.work) != 0) {
    // Only the low 16 bits of the number count, read as a signed value.
    total = static_cast<std::int16_t>(
        pf::ReadProfileInt("General", "TotalFiles", -1, run.manifest_path));
  }
  run.progress.total_entries.set(total);
  if (total <= 0) {
    ShowText(kTextNoFiles);
    return 0;
  }

  SetStatusText(pf::ReadProfileString("General", "Message", pf::LoadText(kTextWaiting),
                                      kStatusTextBufferSize, run.manifest_path));
  WaitForApplicationMutex("Orvane7StartUp");
  WaitForApplicationMutex("Orvane7PatchableRunning");
  SetStatusText(pf::LoadText(kTextUpdating));

  const pf::MessageAnswer backup = pf::ShowMessage(
      pf::LoadText(kTextBackupQuestion), pf::LoadText(kTextCaption), pf::MessageStyle::kYesNo);
  if (backup == pf::MessageAnswer::kYes) {
    PrepareBackupFolder();
  } else {
    run.flags.backup_enabled = false;
  }
  if (run.flags.finish_state.get() != kFinishStateRunning) return 0;

  if (!pf::StartDetachedThread(UpdateWorker, nullptr)) return 0;
  PumpMessagesUntilFinished();
  return 0;
}

}  // namespace qz
