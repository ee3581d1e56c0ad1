#include "run/preflight.h"

#include <cstdint>
#include <span>
#include <vector>

#include "apply/change_journal.h"
#include "apply/manifest_entries.h"
#include "common/held_files.h"
#include "common/update_log.h"
#include "common/messages.h"
#include "common/product.h"
#include "common/text.h"
#include "common/texts.h"
#include "common/update_result.h"
#include "discovery/application_guard.h"
#include "discovery/application_mutexes.h"
#include "discovery/base_build.h"
#include "discovery/installed_folders.h"
#include "package/package_constants.h"
#include "package/staging.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "run/update_worker.h"

namespace qz {

namespace pf = qz::platform;

namespace {

std::string ParameterFilePath() { return WorkFolderPath() + std::string(kParameterFileName); }

// Records an outcome in the work folder's parameter file, on the disk as far as it will go.
// The work folder is made when it is missing (the temporary folder may have been emptied
// since the interrupted run staged into it); RecordStatus itself refuses a link there.
bool RecordInWorkFolder(UpdateResult result) {
  // An existing folder is fine, and anything else at the name fails the record.
  static_cast<void>(pf::CreateFolder(WorkFolderPath()));
  if (RecordStatusDurably(result, ParameterFilePath())) return true;
  AppendLogLine(pf::TempFolder() + std::string(kErrorLogName),
                "Cannot Record Status: " + ParameterFilePath() + "\r\n");
  return false;
}

// What the recovery of an interrupted update leaves this run to do.
enum class Finished {
  kGoOn,               // nothing was left, or everything is finished
  kJournalStays,       // a completed update's journal stays: no walk may begin
  kApplicationHeldOn,  // the application did not let go in time: nothing was moved
  kStop,               // the run must change nothing; the user and the client have been told
};

// An update that was cut off (a crash, a power failure) is finished before anything else:
// its originals go back, so that the installed build is one the check below knows and the
// backups this run makes are of the originals. The recovery waits for the application's
// running mutex before it moves anything, as the start-up sequence does later before the
// walk: an application that has closed its window may still hold its files.
Finished FinishInterruptedUpdate(RunState& run) {
  UpdateFolders folders;
  if (!DiscoverFolders(folders) || folders.application.empty()) return Finished::kGoOn;
  const Recovery recovery = RecoverInterruptedUpdate(
      folders.application, WalkedFolders(folders),
      // A completed update whose outcome the interrupted run may not have recorded.
      [] { return RecordInWorkFolder(UpdateResult::kComplete); },
      [&run] { return WaitForApplicationMutex(kRunningMutexName, run.wait_limit); });
  switch (recovery) {
    case Recovery::kNothingLeft: return Finished::kGoOn;
    // The installation is the completed update's, and its success stays recorded; what it
    // left is noted in RegLog.txt and tidied by a later run.
    case Recovery::kCompletedJournalStays: return Finished::kJournalStays;
    case Recovery::kApplicationHeldOn: return Finished::kApplicationHeldOn;
    case Recovery::kDamaged:
      run.outcome.set(RunOutcome::kJournalDamaged);
      // A journal that names what no update of this installation changes needs a person:
      // undoing it could only move files the update never touched.
      ShowText(TextId::kJournalDamaged);
      static_cast<void>(RecordInWorkFolder(UpdateResult::kJournalDamaged));  // stops either way
      return Finished::kStop;
    case Recovery::kNotPutBack: break;
  }
  // The journal and every original it names stay for the next run; staging this one
  // would only meet them in its walk.
  run.outcome.set(RunOutcome::kUndoIncomplete);
  ShowText(TextId::kEarlierUpdateNotFinished);
  static_cast<void>(RecordInWorkFolder(UpdateResult::kUndoIncomplete));  // stops either way
  return Finished::kStop;
}

// The outcome an earlier run recorded in the work folder's parameter file goes before this
// run stops without an outcome of its own, so that the client never reads it as this run's:
// the parameter file is removed. Only a plain file in a plain work folder (never through a
// link), and only while this run holds the start-up mutex: a copy that could not take it
// might be running beside the one whose file it is.
void ForgetEarlierOutcome(const pf::MutexHandle& startup_mutex) {
  if (!startup_mutex.valid()) return;
  const std::string work_folder = WorkFolderPath();
  const std::string parameter_file = ParameterFilePath();
  if (pf::KindOfName(WithoutTrailingSeparator(work_folder)) != pf::NameKind::kPlainFolder ||
      pf::KindOfName(parameter_file) != pf::NameKind::kPlainFile) {
    return;
  }
  // One that will not go (held open by the client at this moment) keeps what it says.
  static_cast<void>(DeleteFileWaitingOutHolds(parameter_file));
}

// An installation that already holds the package's build: the success is recorded in the
// package's parameter file, staged as a run that updates stages it, with nothing else left
// in the work folder. Nothing of the installation changes. False when nothing could be
// recorded.
bool RecordAlreadyUpdated() {
  if (!StagePackage(kDefaultVariant)) return false;
  CleanWorkFolder(WorkFolderPath());
  return RecordStatusDurably(UpdateResult::kComplete, ParameterFilePath());
}

// The base builds that the embedded package updates: the sums it names, each selecting the
// one variant the package has, or, when it names none, the builds the updater has always
// known. An update made from an installation tree names the sum of that tree's main
// executable, so that an installation an earlier update left behind is accepted by the
// next one.
std::span<const AcceptedBaseBuild> PackageBaseBuilds() {
  if (kPackageAcceptedSums.empty()) return KnownBaseBuilds();
  static const std::vector<AcceptedBaseBuild> named = [] {
    std::vector<AcceptedBaseBuild> builds;
    for (const std::uint32_t sum : kPackageAcceptedSums) builds.push_back({sum, kDefaultVariant});
    return builds;
  }();
  return named;
}

}  // namespace

void TellApplicationRunning() {
  // An OK box: its one answer tells nothing.
  static_cast<void>(
      ShowUserMessage("Please Quit Orvane before running this Updater", kErrorCaption, pf::MessageStyle::kOk));
}

std::optional<StagedPackage> PreflightAndStage(RunState& run) {
  pf::MutexHandle& startup_mutex = run.startup_mutex;
  const bool running = IsApplicationRunning(startup_mutex, run.wait_limit);
  // From here on the start-up mutex is this run's: a run that stops without an outcome of
  // its own leaves none of an earlier run's to be read.
  const auto refuse = [&run, &startup_mutex](RunOutcome outcome) {
    run.outcome.set(outcome);
    ForgetEarlierOutcome(startup_mutex);
    return std::nullopt;
  };
  if (running) {
    TellApplicationRunning();
    return refuse(RunOutcome::kApplicationRunning);
  }
  const Finished finished = FinishInterruptedUpdate(run);
  if (finished == Finished::kStop) return std::nullopt;
  if (finished == Finished::kApplicationHeldOn) {
    TellApplicationRunning();
    return refuse(RunOutcome::kApplicationRunning);
  }
  const InstalledBuild installed =
      VerifyBaseBuild(pf::ReadRegistryValue, PackageBaseBuilds(), kPackageUpdatedSum);
  switch (installed.kind) {
    case InstalledBuildKind::kAlreadyUpdated:
      // Recorded before the user is told: a client that ends the run at the message still
      // reads it. When it cannot be recorded, no earlier run's outcome stands in for it.
      if (!RecordAlreadyUpdated()) ForgetEarlierOutcome(startup_mutex);
      run.outcome.set(RunOutcome::kComplete);
      ShowText(TextId::kAlreadyUpdated);
      return std::nullopt;
    case InstalledBuildKind::kRefused: return refuse(RunOutcome::kUnknownBuild);
    case InstalledBuildKind::kAccepted: break;
  }
  if (finished == Finished::kJournalStays) {
    // The walk could not begin beside the earlier update's journal.
    ShowText(TextId::kEarlierUpdateLeftovers);
    return refuse(RunOutcome::kNotBegun);
  }
  std::optional<StagedPackage> staged = StagePackage(installed.variant_number);
  if (!staged) return refuse(RunOutcome::kDamagedPackage);
  return staged;
}

}  // namespace qz
