// A power cut, as the power-loss sweep models it, on a native prefix whose updater the
// sweep has just ended at some call (a crash fault).
//
// The model: every rename, creation, deletion, length change and attribute change made
// before the cut is on the disk, in the order it was made (the file system keeps its
// metadata in a journal); a file's bytes are on the disk only as of its last flush. After
// the cut each regular file under drive_c keeps its length, and holds the bytes it held at
// its last flush up to that length, zeros after them: the bytes of its last FlushFile, or,
// after a FlushToDisk (which writes out the whole file system), of that moment; a file
// never flushed holds the bytes it had before the run, or none if it was made during the
// run. A file is known by its identity (power_log.h), not by its name, since it may be
// renamed after its flush.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace qz::sweep {

// Every regular file under `folder` by its identity, with its bytes: what is on the disk
// before a run.
std::map<std::string, std::string> ContentsByIdentity(const std::filesystem::path& folder);

// Turns the files under `folder` into what the power cut leaves of them, from the bytes
// on the disk before the run (`before`) and the flushes the run's updater logged in
// `power_log`. The number of files whose bytes changed.
std::size_t CutPower(const std::filesystem::path& folder, const std::map<std::string, std::string>& before,
                     const std::filesystem::path& power_log);

}  // namespace qz::sweep
