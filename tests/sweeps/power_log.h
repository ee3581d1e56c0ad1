// What the arming updater logs for the power-loss sweep (QZ_POWER_LOG=<folder>, natively
// only): after each flush that went ahead, the bytes that the flush put on the disk, one
// file in <folder> per file flushed, named after the flushed file's identity and holding
// its bytes as of its latest flush. A FlushFile logs that file; a FlushToDisk, which puts
// the whole file system on the disk, logs every regular file under the prefix's drive_c.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qz::sweep {

// A file's identity on the host, which a rename keeps and a new file never shares while
// both exist or after: its inode number and its birth time ("<inode>-<seconds>.<nanoseconds>").
// Nothing when the file cannot be asked. `path` may be a /proc/self/fd link.
std::optional<std::string> FileIdentity(const std::filesystem::path& path);

}  // namespace qz::sweep
