#include "run/preflight.h"

#include "apply/change_journal.h"
#include "common/product.h"
#include "discovery/application_guard.h"
#include "discovery/base_build.h"
#include "discovery/installed_folders.h"
#include "platform/message_box.h"
#include "run/update_worker.h"

namespace qz {

namespace pf = qz::platform;

namespace {

// An update that was cut off (a crash, a power failure) is finished before anything else:
// its originals go back, so that the installed build is one the check below knows and the
// backups this run makes are of the originals.
void FinishInterruptedUpdate() {
  UpdateFolders folders;
  if (DiscoverFolders(folders) && !folders.application.empty()) {
    // A completed update whose outcome was not yet recorded: its parameter file, staged
    // anew by the interrupted run, gets the success.
    const std::string parameter_file = WorkFolderPath() + std::string(kParameterFileName);
    RecoverInterruptedUpdate(folders.application,
                             [&] { RecordStatus(UpdateResult::kComplete, parameter_file); });
  }
}

}  // namespace

std::optional<StagedPackage> PreflightAndStage(pf::MutexHandle& startup_mutex) {
  if (IsApplicationRunning(startup_mutex)) {
    pf::ShowMessage("Please Quit Orvane before running this Updater", kErrorCaption,
                    pf::MessageStyle::kOk);
    return std::nullopt;
  }
  FinishInterruptedUpdate();
  const std::optional<int> variant = VerifyBaseBuild();
  if (!variant) return std::nullopt;
  return StagePackage(*variant);
}

}  // namespace qz
