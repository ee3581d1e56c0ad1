// Files and folders: thin wrappers over the Win32 file services.
#include "platform/files.h"

#include <windows.h>

#include <atomic>
#include <utility>
#include <vector>

#include "platform/fault_injection.h"

// windows.h maps these names onto their ANSI or wide functions; here they are ours.
#undef CopyFile
#undef MoveFile
#undef DeleteFile

namespace qz::platform {

// The contract's error numbers are the system's own.
static_assert(kErrorFileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(kErrorPathNotFound == ERROR_PATH_NOT_FOUND);
static_assert(kErrorAccessDenied == ERROR_ACCESS_DENIED);
static_assert(kErrorSharingViolation == ERROR_SHARING_VIOLATION);
static_assert(kErrorFileExists == ERROR_FILE_EXISTS);
static_assert(kErrorAlreadyExists == ERROR_ALREADY_EXISTS);
static_assert(kErrorHandleDiskFull == ERROR_HANDLE_DISK_FULL);
static_assert(kErrorDiskFull == ERROR_DISK_FULL);
static_assert(kErrorHandleEof == ERROR_HANDLE_EOF);

namespace {

struct CreateFileArguments {
  DWORD access;
  DWORD share;
  DWORD disposition;
  bool clears_name = false;  // whatever is at the name goes first (the made-new modes)
  bool own_name_only = false;  // never through a reparse point, never a file with other names
};

CreateFileArguments ArgumentsFor(OpenMode mode) {
  switch (mode) {
    case OpenMode::kReadExclusiveExisting:
      return {GENERIC_READ, 0, OPEN_EXISTING};
    case OpenMode::kReadWriteExclusiveExisting:
      return {GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING};
    case OpenMode::kReadWriteShareReadExisting:
      return {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING};
    case OpenMode::kWriteExclusiveCreateAlways:
      return {GENERIC_WRITE, 0, CREATE_ALWAYS};
    case OpenMode::kWriteExclusiveOpenAlways:
      return {GENERIC_WRITE, 0, OPEN_ALWAYS, false, true};
    case OpenMode::kWriteSharedCreateAlways:
      // What the C runtime's fopen(..., "wb") asks for.
      return {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS};
    case OpenMode::kReadShareReadExisting:
      return {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING};
    case OpenMode::kReadExclusiveOwnExisting:
      return {GENERIC_READ, 0, OPEN_EXISTING, false, true};
    case OpenMode::kWriteExclusiveCreateNew:
      return {GENERIC_WRITE, 0, CREATE_NEW, true};
    case OpenMode::kWriteSharedCreateNew:
      return {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_NEW, true};
    case OpenMode::kWriteExclusiveNewOnly:
      return {GENERIC_WRITE, 0, CREATE_NEW};
  }
  return {0, 0, OPEN_EXISTING};
}

HANDLE ToHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file.value()); }

std::atomic<std::uint64_t> failures_for_lack_of_space{0};

// Counts a failure whose last error says a volume is full; `ok` passes through.
bool Noted(bool ok) {
  if (!ok) {
    const DWORD error = GetLastError();
    if (error == kErrorDiskFull || error == kErrorHandleDiskFull) failures_for_lack_of_space.fetch_add(1);
  }
  return ok;
}

// The fault-injection point of an operation: true (with the armed error as the last
// error) when the call is to fail.
bool FailsHere(FaultOperation operation) {
  const std::optional<std::uint32_t> fault = InjectedFault(operation);
  if (fault) ::SetLastError(*fault);
  return !Noted(!fault.has_value());
}

std::string Terminated(std::string_view text) { return std::string(text); }

// SetFilePointer with no high part: the distance is a signed 32-bit value, and the
// result INVALID_SET_FILE_POINTER always means failure.
bool MovePointer(FileHandle file, LONG distance, DWORD method) {
  return SetFilePointer(ToHandle(file), distance, nullptr, method) != INVALID_SET_FILE_POINTER;
}

}  // namespace

FileHandle OpenFile(std::string_view path, OpenMode mode) {
  if (FailsHere(FaultOperation::kOpen)) return FileHandle();
  const CreateFileArguments arguments = ArgumentsFor(mode);
  const std::string name = Terminated(path);
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (arguments.disposition == CREATE_NEW) {
    // Made new: whatever is at the name goes first (a link itself, never what it names),
    // and the creation neither follows nor replaces a reparse point that appears there.
    // A name that cannot be cleared (a folder, a read-only file, a file open elsewhere)
    // fails the open with the deletion's error.
    if (arguments.clears_name && !DeleteFileA(name.c_str())) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return FileHandle();
    }
    flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  }
  // A file kept and added to, or read as the updater's own, is opened as what is at its
  // name: a reparse point there (a link planted to aim the write elsewhere) is refused,
  // never followed, and so is a file with other names, which would change under them too.
  if (arguments.own_name_only) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle = CreateFileA(name.c_str(), arguments.access, arguments.share, nullptr,
                              arguments.disposition, flags, nullptr);
  if (!Noted(handle != INVALID_HANDLE_VALUE)) return FileHandle();
  const DWORD opened_error = GetLastError();  // ERROR_ALREADY_EXISTS when it existed
  bool refused = GetFileType(handle) != FILE_TYPE_DISK;  // a pipe or a device
  if (!refused && arguments.own_name_only) {
    BY_HANDLE_FILE_INFORMATION information;
    refused = !GetFileInformationByHandle(handle, &information) ||
              (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
              information.nNumberOfLinks > 1;
  }
  if (refused) {
    CloseHandle(handle);
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FileHandle();
  }
  ::SetLastError(opened_error);
  return FileHandle(reinterpret_cast<std::intptr_t>(handle));  // INVALID_HANDLE_VALUE is -1
}

FileHandle HoldFolder(std::string_view path) {
  const std::string name = Terminated(path);
  // Listing access takes part in the sharing checks, so that without delete sharing no
  // rename or deletion of the folder can be opened while it is held; the reparse point
  // itself is opened, never what it names.
  HANDLE handle = CreateFileA(name.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FileHandle();
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(handle);
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FileHandle();
  }
  return FileHandle(reinterpret_cast<std::intptr_t>(handle));
}

NameKind KindOfName(std::string_view path) {
  const std::string name = Terminated(path);
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? NameKind::kNothing
                                                                           : NameKind::kOther;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return NameKind::kOther;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return NameKind::kPlainFolder;
  // Attribute access takes no part in the sharing checks: this opens a file that another
  // program holds open too.
  HANDLE handle = CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return NameKind::kOther;
  BY_HANDLE_FILE_INFORMATION information;
  const bool plain = GetFileType(handle) == FILE_TYPE_DISK &&
                     GetFileInformationByHandle(handle, &information) &&
                     (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                     information.nNumberOfLinks == 1;
  CloseHandle(handle);
  return plain ? NameKind::kPlainFile : NameKind::kOther;
}

std::optional<std::uint32_t> ReadFile(FileHandle file, void* buffer, std::uint32_t count) {
  if (FailsHere(FaultOperation::kRead)) return std::nullopt;
  DWORD read = 0;
  if (!::ReadFile(ToHandle(file), buffer, count, &read, nullptr)) return std::nullopt;
  return read;
}

bool ReadExact(FileHandle file, void* buffer, std::uint32_t count) {
  const std::optional<std::uint32_t> read = ReadFile(file, buffer, count);
  if (!read) return false;
  if (*read == count) return true;
  ::SetLastError(ERROR_HANDLE_EOF);
  return false;
}

WriteResult WriteAll(FileHandle file, const void* data, std::uint32_t count) {
  // What reached the file, failed or not: the system sets the count before it writes.
  DWORD written = 0;
  if (const std::optional<InjectedFailure> fault = InjectedFailureOf(FaultOperation::kWrite)) {
    // A write cut short: the first half of the bytes reach the file, then the failure.
    if (fault->partial) static_cast<void>(::WriteFile(ToHandle(file), data, count / 2, &written, nullptr));
    ::SetLastError(fault->error);
    static_cast<void>(Noted(false));  // counted when it is a full volume's
    return {.written = written, .ok = false};
  }
  // A write to a file on the disk puts every byte down or fails (only pipes stop short).
  const bool done = Noted(::WriteFile(ToHandle(file), data, count, &written, nullptr) != 0);
  return {.written = written, .ok = done && written == count};
}

bool SetFileLength(FileHandle file, std::uint32_t length) {
  if (FailsHere(FaultOperation::kWrite)) return false;
  LONG high = 0;
  const LONG position = static_cast<LONG>(SetFilePointer(ToHandle(file), 0, &high, FILE_CURRENT));
  if (position == static_cast<LONG>(INVALID_SET_FILE_POINTER) && GetLastError() != NO_ERROR) return false;
  LONG zero_high = 0;
  ::SetLastError(NO_ERROR);
  if (SetFilePointer(ToHandle(file), static_cast<LONG>(length), &zero_high, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR) {
    return false;
  }
  const bool set = Noted(SetEndOfFile(ToHandle(file)) != 0);
  const DWORD error = GetLastError();
  // The position goes back where it was, as the contract promises.
  SetFilePointer(ToHandle(file), position, &high, FILE_BEGIN);
  ::SetLastError(set ? NO_ERROR : error);
  return set;
}

bool SeekFromStart(FileHandle file, std::uint32_t offset) {
  // A zero high part makes the whole unsigned 32-bit offset count; the result is then
  // ambiguous with INVALID_SET_FILE_POINTER, which the last error settles.
  LONG high = 0;
  ::SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(ToHandle(file), static_cast<LONG>(offset), &high, FILE_BEGIN);
  return low != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR;
}

bool SeekFromCurrent(FileHandle file, std::int32_t delta) {
  return MovePointer(file, delta, FILE_CURRENT);
}

bool SeekFromEnd(FileHandle file, std::int32_t delta) { return MovePointer(file, delta, FILE_END); }

std::uint32_t FileSize(FileHandle file) { return GetFileSize(ToHandle(file), nullptr); }

bool FlushFile(FileHandle file) {
  if (FailsHere(FaultOperation::kFlush)) return false;
  return Noted(FlushFileBuffers(ToHandle(file)) != 0);
}

namespace {

// Flushes one file through a handle of its own, which must be able to write: a read-only
// file loses its read-only attribute for the moment of the flush. A name that is not there
// (or a folder) has nothing to flush.
bool FlushNamedFile(const std::string& name) {
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
  const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only && !SetFileAttributesA(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) return false;
  HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  bool flushed = handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
  const DWORD error = GetLastError();
  if (handle != INVALID_HANDLE_VALUE) flushed = CloseHandle(handle) != 0 && flushed;
  if (read_only) SetFileAttributesA(name.c_str(), attributes);
  ::SetLastError(flushed ? NO_ERROR : error);
  return flushed;
}

// Flushes the whole volume that holds the path at once, which only an administrator may
// do: false when its handle cannot be had. Each volume is tried once: `volumes` keeps
// whether it was flushed.
bool FlushVolumeOf(const std::string& name, std::vector<std::pair<std::string, bool>>& volumes) {
  char root[MAX_PATH] = {};
  if (!GetVolumePathNameA(name.c_str(), root, MAX_PATH)) return false;
  for (const auto& [volume, flushed] : volumes) {
    if (volume == root) return flushed;
  }
  std::string device = root;
  bool flushed = false;
  // A drive's root, C:\ , opens as the volume \\.\C: (a folder mounted elsewhere does not).
  if (device.size() == 3 && device[1] == ':') {
    device = "\\\\.\\" + device.substr(0, 2);
    HANDLE volume = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (volume != INVALID_HANDLE_VALUE) {
      flushed = FlushFileBuffers(volume) != 0;
      CloseHandle(volume);
    }
  }
  volumes.emplace_back(root, flushed);
  return flushed;
}

}  // namespace

bool FlushToDisk(const std::vector<std::string>& paths) {
  if (FailsHere(FaultOperation::kFlush)) return false;
  std::vector<std::pair<std::string, bool>> volumes;
  for (const std::string& path : paths) {
    if (!FlushVolumeOf(path, volumes) && !FlushNamedFile(path)) return false;
  }
  return true;
}

bool CloseFile(FileHandle file) {
  // An injected failure still closes: the handle is gone whatever the close reports.
  const std::optional<std::uint32_t> fault = InjectedFault(FaultOperation::kClose);
  if (!CloseHandle(ToHandle(file))) return false;
  if (!fault) return true;
  ::SetLastError(*fault);
  return false;
}

bool CopyFile(std::string_view from, std::string_view to, bool overwrite) {
  // Failing before the copy starts leaves no target, as CopyFileA removes one it could
  // not complete.
  if (FailsHere(FaultOperation::kCopy)) return false;
  return Noted(CopyFileA(Terminated(from).c_str(), Terminated(to).c_str(), overwrite ? FALSE : TRUE) != 0);
}

bool MoveFile(std::string_view from, std::string_view to) {
  if (FailsHere(FaultOperation::kMove)) return false;
  return MoveFileA(Terminated(from).c_str(), Terminated(to).c_str()) != 0;
}

bool DeleteFile(std::string_view path) {
  if (FailsHere(FaultOperation::kDelete)) return false;
  return DeleteFileA(Terminated(path).c_str()) != 0;
}

bool SetAttributesNormal(std::string_view path) {
  return SetFileAttributesA(Terminated(path).c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
}

bool SetAttributesReadOnly(std::string_view path) {
  return SetFileAttributesA(Terminated(path).c_str(), FILE_ATTRIBUTE_READONLY) != 0;
}

bool PathExists(std::string_view path) {
  return GetFileAttributesA(Terminated(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<VolumeSpace> FreeSpaceOf(std::string_view folder) {
  char root[MAX_PATH] = {};
  if (!GetVolumePathNameA(Terminated(folder).c_str(), root, MAX_PATH)) return std::nullopt;
  ULARGE_INTEGER free_to_caller{};
  if (!GetDiskFreeSpaceExA(root, &free_to_caller, nullptr, nullptr)) return std::nullopt;
  DWORD sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0, clusters = 0;
  const std::uint64_t cluster =
      GetDiskFreeSpaceA(root, &sectors_per_cluster, &bytes_per_sector, &free_clusters, &clusters)
          ? std::uint64_t{sectors_per_cluster} * bytes_per_sector
          : 0;
  return VolumeSpace{root, free_to_caller.QuadPart, cluster > 0 ? cluster : 4096};
}

bool IsFolder(std::string_view path) {
  const DWORD attributes = GetFileAttributesA(Terminated(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::uint32_t CreateFolder(std::string_view path) {
  if (FailsHere(FaultOperation::kCreateFolder)) return GetLastError();
  if (Noted(CreateDirectoryA(Terminated(path).c_str(), nullptr) != 0)) return 0;
  return GetLastError();
}

bool RemoveFolder(std::string_view path) { return RemoveDirectoryA(Terminated(path).c_str()) != 0; }

std::vector<FolderEntry> ListFolder(std::string_view pattern) {
  std::vector<FolderEntry> entries;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(Terminated(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    entries.push_back({found.cFileName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return entries;
}

std::string TempFolder() {
  // Asked without a buffer, GetTempPathA gives the size the path needs with its
  // terminator; the path it then writes ends with a backslash.
  std::string folder(GetTempPathA(0, nullptr), '\0');
  const DWORD length = GetTempPathA(static_cast<DWORD>(folder.size()), folder.data());
  folder.resize(length < folder.size() ? length : 0);
  return folder;
}

std::uint32_t LastError() { return GetLastError(); }

void SetLastError(std::uint32_t error) { ::SetLastError(error); }

std::uint64_t FailuresForLackOfSpace() { return failures_for_lack_of_space.load(); }

}  // namespace qz::platform
