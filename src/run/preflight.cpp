#include "run/preflight.h"

#include <cstdint>
#include <span>
#include <vector>

#include "apply/change_journal.h"
#include "apply/manifest_entries.h"
#include "common/product.h"
#include "common/texts.h"
#include "common/update_result.h"
#include "discovery/application_guard.h"
#include "discovery/base_build.h"
#include "discovery/installed_folders.h"
#include "package/package_constants.h"
#include "package/staging.h"
#include "platform/message_box.h"
#include "run/update_worker.h"

namespace qz {

namespace pf = qz::platform;

namespace {

// Records an outcome in the parameter file that the interrupted run staged, on the disk as
// far as it will go: the run goes on (or stops) whatever the record's fate.
void RecordDurably(UpdateResult result, const std::string& parameter_file) {
  static_cast<void>(RecordStatusDurably(result, parameter_file));
}

// An update that was cut off (a crash, a power failure) is finished before anything else:
// its originals go back, so that the installed build is one the check below knows and the
// backups this run makes are of the originals. False when it could not be finished: the
// run must then change nothing, and has told the user and the client so.
bool FinishInterruptedUpdate() {
  UpdateFolders folders;
  if (!DiscoverFolders(folders) || folders.application.empty()) return true;
  // A completed update whose outcome was not yet recorded: its parameter file, staged
  // anew by the interrupted run, gets the success.
  const std::string parameter_file = WorkFolderPath() + std::string(kParameterFileName);
  const Recovery recovery = RecoverInterruptedUpdate(
      folders.application, WalkedFolders(folders),
      [&] { RecordDurably(UpdateResult::kComplete, parameter_file); });
  if (recovery == Recovery::kNothingLeft) return true;
  if (recovery == Recovery::kDamaged) {
    // A journal that names what no update of this installation changes needs a person:
    // undoing it could only move files the update never touched.
    ShowTextMessage(TextId::kJournalDamaged, pf::MessageStyle::kOk);
    RecordDurably(UpdateResult::kJournalDamaged, parameter_file);
    return false;
  }
  // The journal and every original it names stay for the next run; staging this one
  // would only meet them in its walk.
  ShowTextMessage(TextId::kEarlierUpdateNotFinished, pf::MessageStyle::kOk);
  RecordDurably(UpdateResult::kUndoIncomplete, parameter_file);
  return false;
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

std::optional<StagedPackage> PreflightAndStage(pf::MutexHandle& startup_mutex) {
  if (IsApplicationRunning(startup_mutex)) {
    pf::ShowMessage("Please Quit Orvane before running this Updater", kErrorCaption,
                    pf::MessageStyle::kOk);
    return std::nullopt;
  }
  if (!FinishInterruptedUpdate()) return std::nullopt;
  const std::optional<int> variant = VerifyBaseBuild(pf::ReadRegistryValue, PackageBaseBuilds());
  if (!variant) return std::nullopt;
  return StagePackage(*variant);
}

}  // namespace qz
