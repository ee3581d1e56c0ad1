// Implements the one switch of the posix backend's speed-ups (this folder): the kept
// folder descriptors and listings, the change reports that keep them true, the kept
// copies of profile files and the background closes of deleted files. None of them
// changes what a call does, only what it costs; with the switch off every call takes the
// plain way (each path walked and each folder listed anew, each profile file read and
// parsed anew, each deleted file's descriptor closed at once), so a run with it off holds
// the speed-ups to the plain way's behaviour (the test command runs the suites that use
// the backend both ways).
//
// The switch is the environment variable QZ_POSIX_CACHES, read once, at the first call
// that asks: "off" (in any letter case) turns every speed-up off; unset or anything else
// leaves them on. An environment variable rather than a build option, so that one build's
// suites can run both ways: a second build of every suite would cost the test command
// minutes, and a process never changes its mind during a run.
#pragma once

namespace qz::platform::posix {

// Whether the speed-ups are on for this process.
bool SpeedupsOn();

// What the switch's value says: on unless it is "off" in any letter case.
bool SpeedupsOnFor(const char* value);

}  // namespace qz::platform::posix
