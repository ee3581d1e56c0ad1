#include "run/preflight.h"

#include "common/product.h"
#include "discovery/application_guard.h"
#include "discovery/base_build.h"
#include "platform/message_box.h"

namespace qz {

namespace pf = qz::platform;

std::optional<StagedPackage> PreflightAndStage(pf::MutexHandle& startup_mutex) {
  if (IsApplicationRunning(startup_mutex)) {
    pf::ShowMessage("Please Quit Orvane before running this Updater", kErrorCaption,
                    pf::MessageStyle::kOk);
    return std::nullopt;
  }
  const std::optional<int> variant = VerifyBaseBuild();
  if (!variant) return std::nullopt;
  return StagePackage(*variant);
}

}  // namespace qz
