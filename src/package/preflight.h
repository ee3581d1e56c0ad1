// Pre-flight checks and staging, as one step of the start-up sequence.
#pragma once

#include <string>

namespace qz {

// Results of PreflightAndStage.
inline constexpr int kPreflightReady = 0;
inline constexpr int kPreflightStopped = 1;          // the application runs, or staging failed
inline constexpr int kPreflightUnknownBuild = -1;    // the installed build was not recognised

// Refuses to go on while the application runs (after telling the user), verifies the
// installed build, then stages the package and fills the hand-over text.
int PreflightAndStage(std::string& hand_over_text);

}  // namespace qz
