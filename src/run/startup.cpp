#include "run/startup.h"

#include <cstdint>

#include "common/product.h"
#include "common/text.h"
#include "format/manifest_format.h"
#include "common/texts.h"
#include "discovery/application_mutexes.h"
#include "discovery/installed_folders.h"
#include "package/package_constants.h"
#include "package/payload_split.h"
#include "platform/dialog.h"
#include "platform/profile.h"
#include "platform/threads.h"
#include "progress/progress_dialog.h"
#include "run/backup_folder.h"
#include "run/preflight.h"
#include "run/run_state.h"
#include "run/unattended.h"
#include "run/update_worker.h"

namespace qz {

namespace pf = qz::platform;

namespace {

constexpr std::size_t kStatusTextBufferSize = 256;
constexpr std::size_t kHandOverBufferSize = 3000;
// The count format is loaded into a buffer of 256 characters.
constexpr std::size_t kCountFormatBufferSize = 256;

void SetStatusText(RunState& run, std::string_view text) {
  run.progress.status_text = CutToBuffer(text, kStatusTextBufferSize);
}

}  // namespace

void InitialiseRun(RunState& run) {
  run.flags.finish_state.set(kFinishStateRunning);
  run.progress.current_entry.set(0);
  run.progress.total_entries.set(0);
  run.progress_view.count_format = LoadText(TextId::kCountFormat, kCountFormatBufferSize);
}

bool SplitHandOver(std::string_view text, HandOver& hand_over) {
  const std::size_t bracket = text.find(" [");
  if (bracket == std::string_view::npos || text.empty() || text.back() != ']') return false;
  hand_over.manifest_name = std::string(text.substr(0, bracket));
  hand_over.work_folder = std::string(text.substr(bracket + 2, text.size() - 1 - (bracket + 2)));
  return true;
}

void PumpMessagesUntilFinished(const SharedValue<int>& finish_state) {
  pf::Message message;
  for (;;) {
    const pf::FetchResult fetched = pf::FetchMessage(message);
    if (fetched == pf::FetchResult::kQuit) return;
    if (finish_state.get() == kFinishStateDone) return;
    if (fetched == pf::FetchResult::kMessage) pf::DispatchMessage(message);
  }
}

namespace {

// Everything after staging. False when the run stopped before the worker started.
bool RunStagedUpdate(RunState& run, StagedPackage& staged) {
  const std::string hand_over_text = CutToBuffer(staged.hand_over, kHandOverBufferSize);
  run.staged = std::move(staged.files);
  run.work_folder = staged.work_folder;

  pf::PrepareCommonControls();
  InitialiseRun(run);
  if (!DiscoverFolders(run.folders)) {
    ShowText(TextId::kCannotInitialize);
    return false;
  }

  HandOver hand_over;
  if (!SplitHandOver(hand_over_text, hand_over)) return false;
  run.folders.work = CutToBuffer(hand_over.work_folder, kFolderBufferSize);
  run.manifest_path = CutToBuffer(run.folders.work + hand_over.manifest_name, kFolderBufferSize);

  run.progress.total_entries.set(kPackageChunkTotal);
  SetStatusText(run, "Expanding Files");
  run.dialog = ShowProgressDialog(run.progress_view);

  std::int16_t total = 0;
  const auto move_bar = [&run](int position) { MoveProgressBar(run.dialog, position); };
  if (SplitPayload(staged.payload, run.folders.work, run.staged, run.progress, move_bar)) {
    // Only the low 16 bits of the number count, read as a signed value.
    total = static_cast<std::int16_t>(
        pf::ReadProfileInt(kGeneralSection, kTotalEntriesKey, -1, run.manifest_path));
  }
  run.progress.total_entries.set(total);
  if (total <= 0) {
    run.outcome.set(RunOutcome::kDamagedPackage);
    ShowText(TextId::kNoFiles);
    return false;
  }

  SetStatusText(run, pf::ReadProfileString(kGeneralSection, kWaitingMessageKey, LoadText(TextId::kWaiting),
                                           kStatusTextBufferSize, run.manifest_path));
  // The guard's start-up mutex is this thread's: the first wait passes at once.
  if (!WaitForApplicationMutex(kStartUpMutexName, run.wait_limit) ||
      !WaitForApplicationMutex(kRunningMutexName, run.wait_limit)) {
    run.outcome.set(RunOutcome::kApplicationRunning);
    TellApplicationRunning();
    return false;
  }
  SetStatusText(run, LoadText(TextId::kUpdating));

  if (ShowTextMessage(TextId::kBackupQuestion, pf::MessageStyle::kYesNo) ==
      pf::MessageAnswer::kYes) {
    PrepareBackupFolder(run);
  } else {
    run.flags.backup_enabled = false;
  }
  if (run.flags.finish_state.get() != kFinishStateRunning) return false;

  if (!pf::StartDetachedThread(UpdateWorker, &run)) return false;
  PumpMessagesUntilFinished(run.flags.finish_state);
  return true;
}

}  // namespace

int RunUpdater(const RunSwitches& switches) {
  RunState& run = TheRun();
  if (switches.quiet) {
    // Lives as long as the process: the worker, never joined, may still report.
    static UnattendedMessages unattended(switches.backup);
    RouteMessages(&unattended);
    run.wait_limit = kUnattendedWaitMilliseconds;
  }
  std::optional<StagedPackage> staged = PreflightAndStage(run);
  // A run that stops before the worker starts removes what it staged (the worker removes
  // it after the walk), all but the parameter file, which an outside client reads.
  if (staged && !RunStagedUpdate(run, *staged)) CleanWorkFolder(WorkFolderPath());
  // Only an unattended run tells its outcome by its exit code.
  return switches.quiet ? ExitCodeOf(run.outcome.get()) : 0;
}

}  // namespace qz
