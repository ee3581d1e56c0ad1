// Implements the whole-file operations of platform/files.h: copy, move, delete,
// attributes, existence.
#include <fcntl.h>
#include <stdio.h>  // RENAME_NOREPLACE
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/posix/speedups/deleted_files.h"
#include "platform/posix/host/host_calls.h"
#include "platform/posix/host/host_files.h"
#include "platform/posix/host/host_paths.h"
#include "platform/posix/host/last_error.h"
#include "platform/posix/host/unique_descriptor.h"

namespace qz::platform {

namespace {

namespace host = posix::host;
using posix::Disposition;
using posix::Failed;
using posix::FailedWithErrno;
using posix::HostPathLookup;
using posix::LookUpHostPath;
using posix::SetLastError;
using posix::UniqueDescriptor;

// The path's status (links followed), or the missing-path error and false.
bool StatExisting(const HostPathLookup& where, struct stat& info) {
  if (where.path.empty()) return Failed(kErrorPathNotFound);
  if (posix::StatusOf(where, info, /*follow=*/true)) return true;
  posix::SetPathErrorFromErrno(where, errno);
  return false;
}

bool CopyContent(int from, int to) {
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = host::ReadSome(from, buffer.data(), buffer.size());
    if (got < 0) return FailedWithErrno();
    if (got == 0) return true;
    if (!host::WriteFully(to, buffer.data(), static_cast<std::size_t>(got))) return FailedWithErrno();
  }
}

// Windows' copy keeps the source's attributes (read-only among them) and its time of
// last write.
void CopyAttributes(int to, const struct stat& source) {
  host::ChangeOpenMode(to, source.st_mode & 07777);
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  host::SetOpenTimes(to, times);
}

// A file's content moved to another file system: a copy, then the source deleted.
bool MoveAcrossFileSystems(const HostPathLookup& from, const HostPathLookup& to) {
  const UniqueDescriptor source(host::Open(from.path, O_RDONLY));
  if (!source.valid()) return FailedWithErrno();
  struct stat info;
  if (!host::OpenStatus(source.get(), info)) return FailedWithErrno();
  const UniqueDescriptor target(host::Open(to.path, O_WRONLY | O_CREAT | O_EXCL, 0600));
  if (!target.valid()) return FailedWithErrno();
  if (!CopyContent(source.get(), target.get())) {
    host::Delete(to.path);
    return false;
  }
  CopyAttributes(target.get(), info);
  if (!host::Delete(from.path)) return FailedWithErrno();
  return true;
}

}  // namespace

bool CopyFile(std::string_view from, std::string_view to, bool overwrite) {
  // Failing before anything is opened leaves no target behind, as Windows' copy removes
  // the target it could not complete.
  if (const std::optional<std::uint32_t> fault = InjectedFault(FaultOperation::kCopy)) return Failed(*fault);
  const auto [source_path, target_path] = posix::LookUpHostPaths(from, to);
  // The source is read sharing reading and writing, as Wine's copy does: only an open
  // that does not share reading makes the copy fail with a sharing violation.
  const UniqueDescriptor source(posix::OpenHostFile(source_path, {.read = true}, {.read = true, .write = true},
                                        Disposition::kOpenExisting));
  if (!source.valid()) return false;
  struct stat info;
  if (!host::OpenStatus(source.get(), info)) return FailedWithErrno();
  // Without overwrite an existing target fails with kErrorFileExists; with it, a
  // read-only target fails with kErrorAccessDenied.
  const UniqueDescriptor target(posix::OpenHostFile(target_path, {.write = true}, {},
                                        overwrite ? Disposition::kCreateAlways
                                                  : Disposition::kCreateNew));
  if (!target.valid()) return false;
  if (!CopyContent(source.get(), target.get())) {
    // Windows' copy removes a target it could not complete: a partial copy would pass
    // for the file. The error of the failed write stays the call's.
    const std::uint32_t error = LastError();
    host::Delete(target_path.at());
    SetLastError(error);
    return false;
  }
  CopyAttributes(target.get(), info);
  SetLastError(0);
  return true;
}

bool MoveFile(std::string_view from, std::string_view to) {
  if (const std::optional<std::uint32_t> fault = InjectedFault(FaultOperation::kMove)) return Failed(*fault);
  const auto [source_path, target_path] = posix::LookUpHostPaths(from, to);
  struct stat source_info;
  if (!StatExisting(source_path, source_info)) return false;
  if (target_path.path.empty() || !target_path.folder_exists) return Failed(kErrorPathNotFound);

  std::string target = target_path.path;
  host::At target_at = target_path.at();
  struct stat target_info;
  if (posix::StatusOf(target_path, target_info, /*follow=*/true)) {
    const bool same_file =
        target_info.st_dev == source_info.st_dev && target_info.st_ino == source_info.st_ino;
    // Windows fails a move onto an existing name, unless it only changes the letter case
    // of the source's own name.
    if (!same_file) return Failed(kErrorAlreadyExists);
    target = target_path.folder + "/" + target_path.name_as_given;
    if (target == source_path.path) return true;
    target_at = target_path.held_folder
                    ? host::At{target_path.held_folder->descriptor(), target_path.name_as_given.c_str()}
                    : host::At{AT_FDCWD, target.c_str()};
  }

  // A file that is open anywhere cannot be renamed: our opens never share deletion.
  const UniqueDescriptor claim(S_ISDIR(source_info.st_mode) ? -1 : posix::OpenForClaim(source_path.at()));
  if (claim.valid() && !posix::ClaimForDeletion(claim.get())) return Failed(kErrorSharingViolation);

  // The kernel refuses to replace a name that appeared since the check above; a file
  // system that cannot promise that falls back to the check alone.
  const unsigned flags = target == target_path.path ? RENAME_NOREPLACE : 0;
  bool renamed = host::Rename(source_path.at(), target_at, flags);
  if (!renamed && errno == EINVAL && flags != 0) renamed = host::Rename(source_path.at(), target_at);
  if (renamed) return true;
  if (errno == EEXIST) return Failed(kErrorAlreadyExists);
  if (errno == EXDEV && !S_ISDIR(source_info.st_mode)) {
    return MoveAcrossFileSystems(source_path, target_path);
  }
  return FailedWithErrno();
}

bool DeleteFile(std::string_view path) {
  if (const std::optional<std::uint32_t> fault = InjectedFault(FaultOperation::kDelete)) return Failed(*fault);
  const HostPathLookup where = LookUpHostPath(path);
  struct stat info;
  if (where.path.empty()) return Failed(kErrorPathNotFound);
  if (!posix::StatusOf(where, info, /*follow=*/false)) {
    posix::SetPathErrorFromErrno(where, errno);
    return false;
  }
  return posix::RemoveFileName(where, info);
}

bool FlushToDisk(const std::vector<std::string>& paths) {
  if (const std::optional<std::uint32_t> fault = InjectedFault(FaultOperation::kFlush)) return Failed(*fault);
  // One syncfs of each file system that holds a named file's folder writes out every
  // file's data and every change of names there, as one batch: cheaper than a flush of
  // each file, and it also covers the renames and deletions that a file's flush does not.
  // Paths that end in a name (not "..", nor only dots and blanks) after the same folder
  // spelling lie in that one folder: it is looked up once.
  std::vector<dev_t> flushed;
  std::unordered_set<std::string_view> folders_seen;
  for (const std::string& path : paths) {
    const std::size_t separator = path.find_last_of("\\/");
    const bool ends_in_a_name =
        separator != std::string::npos && path.find_first_not_of(". ", separator + 1) != std::string::npos;
    if (ends_in_a_name && !folders_seen.insert(std::string_view(path).substr(0, separator)).second) continue;
    const HostPathLookup where = LookUpHostPath(path);
    if (where.path.empty() || !where.folder_exists) continue;
    struct stat info;
    if (!host::Status(where.folder, info)) return FailedWithErrno();
    if (std::find(flushed.begin(), flushed.end(), info.st_dev) != flushed.end()) continue;
    const UniqueDescriptor folder(host::Open(where.folder, O_RDONLY | O_DIRECTORY));
    if (!folder.valid() || !host::SyncFileSystem(folder.get())) return FailedWithErrno();
    flushed.push_back(info.st_dev);
  }
  ReportFlush(std::nullopt);
  return true;
}

bool SetAttributesNormal(std::string_view path) {
  const HostPathLookup where = LookUpHostPath(path);
  struct stat info;
  if (!StatExisting(where, info)) return false;
  if (!host::ChangeMode(where.at(), (info.st_mode & 07777) | S_IWUSR)) return FailedWithErrno();
  return true;
}

bool SetAttributesReadOnly(std::string_view path) {
  const HostPathLookup where = LookUpHostPath(path);
  struct stat info;
  if (!StatExisting(where, info)) return false;
  // Windows ignores the read-only attribute of a folder; on the host it would keep even
  // the owner from creating files in it.
  if (S_ISDIR(info.st_mode)) return true;
  if (!host::ChangeMode(where.at(), info.st_mode & 07777 & ~0222u)) return FailedWithErrno();
  return true;
}

bool PathExists(std::string_view path) {
  const HostPathLookup where = LookUpHostPath(path);
  struct stat info;
  return StatExisting(where, info);
}

std::optional<VolumeSpace> FreeSpaceOf(std::string_view folder) {
  // Every file deleted so far has given its space back, as on Windows.
  posix::FinishDeletions();
  const HostPathLookup where = LookUpHostPath(folder);
  struct stat info;
  struct statvfs space;
  if (!StatExisting(where, info) || !host::FileSystemStatus(where.path, space)) {
    return std::nullopt;
  }
  // The device is what tells volumes apart; the blocks free to an ordinary user are what
  // the caller may fill.
  return VolumeSpace{std::to_string(static_cast<unsigned long long>(info.st_dev)),
                     static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize,
                     std::max<std::uint64_t>(space.f_frsize, 1)};
}

bool IsFolder(std::string_view path) {
  const HostPathLookup where = LookUpHostPath(path);
  struct stat info;
  return StatExisting(where, info) && S_ISDIR(info.st_mode);
}

NameKind KindOfName(std::string_view path) {
  const HostPathLookup where = LookUpHostPath(path);
  struct stat info;
  if (where.path.empty()) return NameKind::kNothing;
  if (!posix::StatusOf(where, info, /*follow=*/false)) {
    // A name that cannot be looked at is not one the updater may take for plain.
    return errno == ENOENT || errno == ENOTDIR ? NameKind::kNothing : NameKind::kOther;
  }
  if (S_ISDIR(info.st_mode)) return NameKind::kPlainFolder;
  if (S_ISREG(info.st_mode) && info.st_nlink == 1) return NameKind::kPlainFile;
  return NameKind::kOther;
}

}  // namespace qz::platform
