// The walk reaching up into the run and into a backend: both refused.
#include "apply/walk.h"
#include "format/ascii.h"
#include "run/run_state.h"
#include "platform/posix/host/host_calls.h"
