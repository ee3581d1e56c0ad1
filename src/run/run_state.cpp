/*
 * Holds the process's one RunState, built on the first call.
 */
#include "run/run_state.h"

namespace qz {

RunState& TheRun() {
  static RunState the_run;
  return the_run;
}

}  // namespace qz
