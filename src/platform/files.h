// Files and folders: the Windows file services the updater relies on.
//
// Paths are Windows paths ("C:\Orvane\Orvane7.exe") everywhere, found without regard to
// letter case; the posix backend maps them into its Wine-style prefix only when it touches
// the host file system. Every call reports failure as a value; LastError() gives the
// system error code of the most recent failure on the calling thread
// (ERROR_ALREADY_EXISTS = 183 and the like).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/opaque_handle.h"

namespace qz::platform {

// System error codes that the logic tests for.
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorFileExists = 80;
inline constexpr std::uint32_t kErrorAlreadyExists = 183;

// How a file is opened, named after its use. "Exclusive" asks for no sharing: while the
// handle is open every other open of the same file fails with a sharing violation, in
// this process and in any other process that uses the layer.
enum class OpenMode {
  kReadExclusiveExisting,       // read, no sharing, the file must exist
  kReadWriteExclusiveExisting,  // read and write, no sharing, the file must exist
  kReadWriteShareReadExisting,  // read and write, others may read, the file must exist
  kWriteExclusiveCreateAlways,  // write, no sharing, created anew (an existing file is truncated)
  kWriteExclusiveOpenAlways,    // write, no sharing, opened when it exists, else created;
                                // never through a link or a reparse point, never a file
                                // with more than one name: such a name fails the open
                                // (kErrorAccessDenied) and keeps its bytes. For the files
                                // the updater keeps adding to (its logs)
  kWriteSharedCreateAlways,     // write, shared for read and write, created anew (C stdio "wb")
  kReadShareReadExisting,       // read, others may read (never write, rename or delete), the
                                // file must exist: holds a file as it is
  kReadExclusiveOwnExisting,    // read, no sharing, the file must exist; as the open-always
                                // mode, never through a link or a reparse point and never a
                                // file with more than one name. For a file that only the
                                // updater makes and that tells it what to change (its journal)
  // The files the updater makes for itself are made new: whatever is at the name (a file, a
  // link) is removed first, and the file is created, never written through a link or a
  // reparse point that is or appears there. A folder or a read-only file at the name
  // fails the open (kErrorAccessDenied), as does a file open elsewhere.
  kWriteExclusiveCreateNew,     // write, no sharing, made new
  kWriteSharedCreateNew,        // write, shared for read and write, made new
  // A file that must not exist yet: anything at the name (a file, a folder, a link, even
  // a dangling one) fails the open (kErrorFileExists; kErrorAccessDenied for a folder)
  // and stays as it is. For a file whose presence means something (the journal).
  kWriteExclusiveNewOnly,       // write, no sharing, created only where nothing is
};

// An open file. A plain value that does not close itself: the logic holds it in a
// ScopedFile (platform/scoped_file.h), which does, and releases the few it keeps open until
// the process ends. Closed with CloseFile.
using FileHandle = OpaqueHandle<struct FileTag, -1>;

// Opens a file. An invalid handle on failure (LastError() tells why): kErrorFileNotFound,
// kErrorPathNotFound when a folder on the way is missing, kErrorSharingViolation, and
// kErrorAccessDenied for a folder or for writing or re-creating a read-only file. Only a
// file on the disk is opened: a pipe, a device or a socket at the name fails at once
// (kErrorAccessDenied) rather than wait for a writer or a reader that never comes. After a
// successful create-always or open-always open, LastError() is kErrorAlreadyExists when
// the file existed (0 otherwise), as Windows reports it.
[[nodiscard]] FileHandle OpenFile(std::string_view path, OpenMode mode);

// Reads up to `count` bytes at the file position. The count read (0 at the end of the
// file), or nothing when the read failed. A read of a file stops short only at its end.
[[nodiscard]] std::optional<std::uint32_t> ReadFile(FileHandle file, void* buffer, std::uint32_t count);

// The end of the file came before the bytes a read needed (ERROR_HANDLE_EOF).
inline constexpr std::uint32_t kErrorHandleEof = 38;

// Reads exactly `count` bytes at the file position, in one read. False when the read
// failed (LastError() tells why) or the file ended first (kErrorHandleEof); the bytes that
// did arrive are in the buffer and the position is past them.
[[nodiscard]] bool ReadExact(FileHandle file, void* buffer, std::uint32_t count);

// What a write came to. A write that fails may have put some of its bytes down first (a
// disk that fills up part-way, an error after the first block): `written` counts the bytes
// that reached the file from the position on, whether or not it failed, so a caller that
// needs whole records knows what to cut off again (SetFileLength).
struct WriteResult {
  std::uint32_t written = 0;
  bool ok = false;  // all `count` bytes were written
};

// Writes all `count` bytes at the file position; the position moves past what was written.
// On failure LastError() tells why.
[[nodiscard]] WriteResult WriteAll(FileHandle file, const void* data, std::uint32_t count);

// WriteAll for a caller that needs nothing of a failed write: `count`, or nothing on
// failure (the file's length and content after a failed write are then unknown to it).
[[nodiscard]] inline std::optional<std::uint32_t> WriteFile(FileHandle file, const void* data, std::uint32_t count) {
  const WriteResult result = WriteAll(file, data, count);
  if (!result.ok) return std::nullopt;
  return result.written;
}

// Sets the file's length, cutting it short or extending it with zeros; the position is
// left where it was. False on failure. (A fault armed on writes fails it too: it changes
// the file's bytes.)
[[nodiscard]] bool SetFileLength(FileHandle file, std::uint32_t length);

// Moves the file position. Each returns false on failure: a position before the start is
// refused and the position stays where it was.
[[nodiscard]] bool SeekFromStart(FileHandle file, std::uint32_t offset);
[[nodiscard]] bool SeekFromCurrent(FileHandle file, std::int32_t delta);
[[nodiscard]] bool SeekFromEnd(FileHandle file, std::int32_t delta);

// The file's size: the low 32 bits.
[[nodiscard]] std::uint32_t FileSize(FileHandle file);

// Writes the file's buffers through to the disk.
[[nodiscard]] bool FlushFile(FileHandle file);

// Puts on the disk everything written so far to the named files and every rename,
// creation and deletion made so far in their folders, so that a power cut from here on
// loses none of it. Names that do not exist are skipped (their folder still counts). In
// one batch where the platform allows (one flush of each volume), else file by file. False
// when something could not be flushed. (Counted as a flush by the fault points.)
[[nodiscard]] bool FlushToDisk(const std::vector<std::string>& paths);

// Closes the handle; false when the system reports a failure.
[[nodiscard]] bool CloseFile(FileHandle file);

// Copies a file with its attributes (a copy of a read-only file is read-only). With
// overwrite an existing target is replaced unless it is read-only (kErrorAccessDenied);
// without, an existing target fails with kErrorFileExists. The source is read sharing
// reading and writing, so an open that does not share reading fails the copy with
// kErrorSharingViolation, as does any open of the target.
[[nodiscard]] bool CopyFile(std::string_view from, std::string_view to, bool overwrite);

// Renames a file or folder. Fails with kErrorAlreadyExists when the target exists, and
// with kErrorSharingViolation when the file is open anywhere.
[[nodiscard]] bool MoveFile(std::string_view from, std::string_view to);

// Deletes a file. Fails with kErrorAccessDenied for a read-only file or a folder, and
// with kErrorSharingViolation for a file that is open anywhere.
[[nodiscard]] bool DeleteFile(std::string_view path);

// Copies to a file made new (see the open modes): whatever is at `to` is removed first,
// and the copy fails rather than write through a link that is or appears there.
[[nodiscard]] inline bool CopyFileAsNew(std::string_view from, std::string_view to) {
  // A name that cannot be cleared fails the copy below, which tells why.
  static_cast<void>(DeleteFile(to));
  return CopyFile(from, to, /*overwrite=*/false);
}

// Sets the attributes to normal (clears read-only).
[[nodiscard]] bool SetAttributesNormal(std::string_view path);

// Whether a file or folder exists at the path.
[[nodiscard]] bool PathExists(std::string_view path);

// Whether a folder exists at the path.
[[nodiscard]] bool IsFolder(std::string_view path);

// What stands at a name, the name itself looked at: a link or a reparse point there is
// not followed. The updater changes a file where it stands, or works in a folder, only
// when it is plain: a link would aim the change at what it names, and a file with other
// names would change under those names too.
enum class NameKind {
  kNothing,      // nothing at the name (or its folder is missing)
  kPlainFile,    // a file on the disk with no other name
  kPlainFolder,  // a folder
  kOther,        // a link or a reparse point (to a file or to a folder), a file with more
                 // than one name, a pipe, a device or a socket
};
[[nodiscard]] NameKind KindOfName(std::string_view path);

// Holds a folder the updater works in (it writes its files there and later deletes them),
// so that the folder stays the one that was checked. On Windows nobody may rename or
// delete the held folder, or so put a link in its place; the posix backend can only check,
// as no host call keeps another process from renaming a folder. Fails (kErrorAccessDenied)
// when the name is a link or a reparse point or not a folder, kErrorFileNotFound when
// nothing is there. The updater keeps it until the process ends (ScopedFile::Release).
[[nodiscard]] FileHandle HoldFolder(std::string_view path);

// The volume that holds an existing folder, and the bytes free on it for the caller. Two
// folders on one volume give the same volume text. Nothing when the folder's volume
// cannot be asked.
struct VolumeSpace {
  std::string volume;
  std::uint64_t free_bytes = 0;
  // The unit in which the volume gives a file its space (a cluster, a block): every file
  // takes a whole number of them.
  std::uint64_t allocation_unit = 1;
};
[[nodiscard]] std::optional<VolumeSpace> FreeSpaceOf(std::string_view folder);

// Creates one folder (not its parents). 0 on success, else the system error code:
// kErrorAlreadyExists when the folder (or a file of that name) exists.
[[nodiscard]] std::uint32_t CreateFolder(std::string_view path);

struct FolderEntry {
  std::string name;
  bool is_directory = false;
};

// Lists what a pattern matches: a folder, a backslash and a name pattern with "*" and
// "?" ("C:\Work\*.*"), matched without regard to letter case. A pattern that ends in ".*"
// also matches names without a dot, so "*.*" matches every name. Includes "." and ".." as
// the system does, except in a drive's root folder. Empty when the folder does not exist
// or nothing matches; the order of the entries is the system's.
[[nodiscard]] std::vector<FolderEntry> ListFolder(std::string_view pattern);

// The user's temporary folder as a Windows path ending in "\".
[[nodiscard]] std::string TempFolder();

// The system error code of the last failed call on this thread.
[[nodiscard]] std::uint32_t LastError();
// Sets it back: for a caller that makes other calls (a log line) between a failure and the
// caller of its own that asks why.
void SetLastError(std::uint32_t error);

// Volume-full errors (the disk full, 112, and the handle's disk full, 39).
inline constexpr std::uint32_t kErrorHandleDiskFull = 39;
inline constexpr std::uint32_t kErrorDiskFull = 112;

// How many calls of this layer have failed so far in this process because a volume was
// full (a write, a copy, a creation). Never goes down: a caller compares its value
// before and after a piece of work, and tells the user that the disk filled up rather
// than that the work failed.
[[nodiscard]] std::uint64_t FailuresForLackOfSpace();

// Removes an empty folder; false when it is not empty or cannot be removed.
[[nodiscard]] bool RemoveFolder(std::string_view path);

// ---- For tests and tools only: the updater itself never calls these. ----

// Sets the read-only attribute (a folder ignores it).
[[nodiscard]] bool SetAttributesReadOnly(std::string_view path);

}  // namespace qz::platform
