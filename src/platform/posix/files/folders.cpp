// Implements the folder part of platform/files.h: creating and removing folders, and
// FindFirstFile's listing of the names a pattern matches.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/posix/host/host_calls.h"
#include "platform/posix/host/host_files.h"
#include "platform/posix/host/host_paths.h"
#include "platform/posix/host/last_error.h"
#include "format/ascii.h"

namespace qz::platform {

namespace {

namespace host = posix::host;
using posix::Failed;
using posix::HostPathLookup;
using posix::kErrorDirectory;
using posix::LookUpHostPath;
using posix::SetLastError;
using posix::SetLastErrorFromErrno;

// "*" matches any run of characters, "?" any one character; letter case does not count.
bool MatchesWildcards(std::string_view name, std::string_view pattern) {
  std::size_t n = 0;
  std::size_t p = 0;
  std::size_t star = std::string_view::npos;  // the last "*" seen, to retry from
  std::size_t star_name = 0;                  // where in the name that "*" stopped
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || UpperAscii(pattern[p]) == UpperAscii(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Windows lets a pattern that ends in ".*" also match as if that ending were not there,
// so "*.*" (and "*.*.*") matches every name, also one without a dot.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
  if (MatchesWildcards(name, pattern)) return true;
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         MatchesPattern(name, pattern.substr(0, pattern.size() - 2));
}

// Like any last name of a path, a pattern loses its trailing dots and blanks: "*." is "*".
std::string_view WithoutTrailingDotsAndBlanks(std::string_view pattern) {
  const std::size_t end = pattern.find_last_not_of(". ");
  return end == std::string_view::npos ? pattern : pattern.substr(0, end + 1);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDotEntry(const FolderEntry& entry) { return entry.name == "." || entry.name == ".."; }

// An NTFS folder lists "." and ".." first, then the names sorted by their upper-case
// spelling.
bool ListsBefore(const FolderEntry& a, const FolderEntry& b) {
  if (IsDotEntry(a) != IsDotEntry(b)) return IsDotEntry(a);
  return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                      [](char x, char y) { return UpperAscii(x) < UpperAscii(y); });
}

}  // namespace

std::uint32_t CreateFolder(std::string_view path) {
  if (const std::optional<std::uint32_t> fault = InjectedFault(FaultOperation::kCreateFolder)) {
    SetLastError(*fault);
    return *fault;
  }
  const HostPathLookup where = LookUpHostPath(path);
  if (where.path.empty()) {
    SetLastError(kErrorPathNotFound);
    return kErrorPathNotFound;
  }
  if (host::MakeFolder(where.path)) return 0;
  // An existing folder or file of that name gives kErrorAlreadyExists, a missing parent
  // kErrorPathNotFound.
  if (errno == ENOENT || errno == ENOTDIR) {
    SetLastError(kErrorPathNotFound);
    return kErrorPathNotFound;
  }
  return SetLastErrorFromErrno(errno);
}

bool RemoveFolder(std::string_view path) {
  const HostPathLookup where = LookUpHostPath(path);
  if (where.path.empty()) return Failed(kErrorPathNotFound);
  if (host::RemoveFolder(where.path)) return true;
  if (errno == ENOTDIR && where.folder_exists) return Failed(kErrorDirectory);
  posix::SetPathErrorFromErrno(where, errno);
  return false;
}

std::vector<FolderEntry> ListFolder(std::string_view pattern) {
  std::vector<FolderEntry> entries;
  std::size_t split = pattern.size();
  while (split > 0 && !IsSeparator(pattern[split - 1])) --split;
  if (split == 0 && pattern.size() >= 2 && pattern[1] == ':') split = 2;  // "C:*.*"
  const std::string_view name_pattern = WithoutTrailingDotsAndBlanks(pattern.substr(split));
  // A bare pattern ("*.txt") lists the current folder.
  const HostPathLookup folder =
      LookUpHostPath(split == 0 ? std::string_view(".") : pattern.substr(0, split));
  const std::string& host_folder = folder.path;
  const std::optional<std::vector<std::string>> names =
      host_folder.empty() ? std::nullopt : host::FolderNames(host_folder);
  if (!names) {
    SetLastError(kErrorPathNotFound);
    return entries;
  }
  for (const std::string& name : *names) {
    // A drive's root folder has no "." and ".." entries.
    if (folder.is_drive_root && (name == "." || name == "..")) continue;
    if (!MatchesPattern(name, name_pattern)) continue;
    struct stat info;
    const bool is_directory = host::Status(host_folder + "/" + name, info) && S_ISDIR(info.st_mode);
    entries.push_back({name, is_directory});
  }
  std::sort(entries.begin(), entries.end(), ListsBefore);
  SetLastError(entries.empty() ? kErrorFileNotFound : 0);
  return entries;
}

}  // namespace qz::platform
