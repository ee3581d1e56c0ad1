/*
 * Runs the start-up checks in order: a running application stops after a message, an unverified
 * build gives the unknown-build result, and only then staging runs.
 */
#include "package/preflight.h"

#include "discovery/application_guard.h"
#include "discovery/base_build.h"
#include "package/staging.h"
#include "platform/message_box.h"

namespace qz {

namespace pf = qz::platform;

int PreflightAndStage(std::string& hand_over_text) {
  if (IsApplicationRunning() != 0) {
    pf::ShowMessage("Please Quit Orvane before running this Updater", "Error", pf::MessageStyle::kOk);
    return kPreflightStopped;
  }
  if (VerifyBaseBuild() == 0) return kPreflightUnknownBuild;
  return StagePackage(hand_over_text);
}

}  // namespace qz
