// Windows paths onto the Wine-style prefix (host_paths.h).
#include "platform/posix/host/host_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/posix/speedups/folder_descriptors.h"
#include "platform/posix/speedups/folder_listings.h"
#include "platform/posix/speedups/folder_watches.h"
#include "platform/posix/host/host_calls.h"
#include "format/ascii.h"

namespace qz::platform::posix {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool Exists(const std::string& host_path) {
  struct stat info;
  return host::LinkStatus(host_path, info);
}

bool IsFolder(const std::string& host_path) {
  struct stat info;
  return host::Status(host_path, info) && S_ISDIR(info.st_mode);
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const std::optional<HostUser> user = CurrentHostUser(); user && !user->home.empty()) return user->home;
  return "/";
}

// The drive's entry in the prefix's dosdevices, whether or not it exists.
std::string DeviceOf(char letter) {
  return PrefixFolder() + "/dosdevices/" + LowerAscii(letter) + ":";
}

// The host folder of a drive letter, or empty when the prefix does not map it.
std::string DriveRoot(char letter) {
  const std::string prefix = PrefixFolder();
  const std::string device = DeviceOf(letter);
  if (Exists(device)) return device;
  // A prefix that Wine has not finished setting up may lack dosdevices; its C: is drive_c.
  if (LowerAscii(letter) == 'c') return prefix + "/drive_c";
  return {};
}

// A name without the trailing characters Windows drops; a name that is nothing else
// stays as it is.
std::string WithoutTrailing(std::string_view name, std::string_view dropped) {
  const std::size_t end = name.find_last_not_of(dropped);
  return std::string(end == std::string_view::npos ? name : name.substr(0, end + 1));
}

// Splits the part of a path after its root into names, resolving "." and ".." by name:
// Windows normalises a path before it touches the disk, so "a\..\b" is "b" even when "a"
// does not exist, and ".." never climbs above the root. It also drops the trailing dots of
// every name and the trailing blanks of the last one ("dir.\file.txt. " is
// "dir\file.txt").
std::vector<std::string> SplitComponents(std::string_view rest, bool rooted) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::string_view name = rest.substr(start, end - start);
    const bool last = rest.find_first_not_of("\\/", end) == std::string_view::npos;
    if (name.empty() || name == ".") {
      // doubled separators and "." name nothing
    } else if (name == "..") {
      if (!names.empty() && names.back() != "..") {
        names.pop_back();
      } else if (!rooted) {
        names.emplace_back(name);  // a relative path may climb above the current folder
      }
    } else {
      names.push_back(WithoutTrailing(name, last ? ". " : "."));
    }
    start = end + 1;
  }
  return names;
}

// What a lookup learnt of its last name.
struct NameFound {
  std::optional<struct stat> status;  // of the name as spelt, when it exists
  bool missing = false;               // no such name in any letter case
};

// The name in `folder` (held open as `held`, when not null) that spells `name`: the name
// itself when it exists as spelt (the common case, one status call, whose result `found`
// keeps), else the folder's name that matches it without regard to letter case, else
// `name` as given. A name that the folder's kept listing lacks in every letter case (a
// name about to be made) costs no call.
std::string NameInFolder(const std::string& folder, const HeldFolder* held, const std::string& name,
                         NameFound* found = nullptr) {
  if (name == "..") return name;
  if (held != nullptr && KeptListingLacksName(*held, name)) {
    if (found != nullptr) found->missing = true;
    return name;
  }
  struct stat info;
  const std::string whole = held == nullptr ? folder + "/" + name : std::string();
  const host::At at =
      held == nullptr ? host::At{AT_FDCWD, whole.c_str()} : host::At{held->descriptor(), name.c_str()};
  if (host::LinkStatus(at, info)) {
    if (found != nullptr) found->status = info;
    return name;
  }
  const int error = errno;
  if (std::optional<std::string> other = FindNameIgnoringCase(folder, name, held)) return *other;
  if (found != nullptr) found->missing = error == ENOENT;
  return name;
}

}  // namespace

std::optional<HostUser> CurrentHostUser() {
  passwd record{};
  passwd* user = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &user) != 0 || user == nullptr) return std::nullopt;
  return HostUser{user->pw_name != nullptr ? user->pw_name : "", user->pw_dir != nullptr ? user->pw_dir : ""};
}

std::string PrefixFolder() {
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0') {
    std::string folder = prefix;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  return HomeFolder() + "/.wine";
}

namespace {

// LookUpHostPath with the watches' lock held and their reports taken in.
HostPathLookup LookUpKnowingEveryChange(std::string_view windows_path) {
  HostPathLookup lookup;
  if (windows_path.empty()) return lookup;  // names nothing, as on Windows
  std::string_view rest = windows_path;
  char drive = '\0';  // none: relative to the host's current folder
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = LowerAscii(rest[0]);
    if (drive < 'a' || drive > 'z') return lookup;
    // "X:name" is taken as "X:\name": the updater keeps no current folder per drive.
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    drive = 'c';
  }
  const bool rooted = drive != '\0';
  const std::vector<std::string> names = SplitComponents(rest, rooted);

  if (!names.empty()) {
    // Most paths name an existing folder spelt as it is on the disk, on a drive that
    // dosdevices maps: a kept descriptor of the folder, or one status call of the whole
    // folder path, tells, where the walk below makes two per name. The walk would find
    // exactly these names, so only the last one is left to look up.
    std::string folder = rooted ? DeviceOf(drive) : std::string(".");
    for (std::size_t i = 0; i + 1 < names.size(); ++i) folder += "/" + names[i];
    std::shared_ptr<const HeldFolder> held = rooted ? KeptFolder(folder) : nullptr;
    if (held != nullptr || IsFolder(folder)) {
      NameFound found;
      lookup.folder = folder;
      lookup.name_as_given = names.back();
      lookup.folder_exists = true;
      lookup.name = NameInFolder(folder, held.get(), names.back(), &found);
      lookup.path = folder + "/" + lookup.name;
      lookup.link_status = found.status;
      lookup.missing = found.missing;
      lookup.held_folder = std::move(held);
      return lookup;
    }
  }

  const std::string root = rooted ? DriveRoot(drive) : std::string(".");
  if (root.empty()) return lookup;
  std::string folder = root;
  bool folder_exists = IsFolder(root);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Once a folder is missing nothing below it exists, so the names stay as given.
    const bool last = i + 1 == names.size();
    NameFound found;
    const std::string name = folder_exists ? NameInFolder(folder, nullptr, names[i], &found) : names[i];
    if (last) {
      lookup.folder = folder;
      lookup.name_as_given = names[i];
      lookup.folder_exists = folder_exists;
      lookup.name = name;
      lookup.path = folder + "/" + name;
      lookup.link_status = found.status;
      lookup.missing = found.missing;
      return lookup;
    }
    folder += "/" + name;
    folder_exists = folder_exists && IsFolder(folder);
  }
  // The path names a root: the drive's root or the current folder.
  lookup.path = root;
  lookup.folder = root;
  lookup.folder_exists = folder_exists;
  lookup.is_drive_root = rooted;
  return lookup;
}

}  // namespace

HostPathLookup LookUpHostPath(std::string_view windows_path) {
  // The kept folders and listings are brought up to date once for the whole lookup.
  FolderWatches& watches = Watches();
  const std::unique_lock<std::mutex> lock = watches.Lock();
  watches.TakeInReports();
  return LookUpKnowingEveryChange(windows_path);
}

std::pair<HostPathLookup, HostPathLookup> LookUpHostPaths(std::string_view first, std::string_view second) {
  FolderWatches& watches = Watches();
  const std::unique_lock<std::mutex> lock = watches.Lock();
  watches.TakeInReports();
  HostPathLookup first_lookup = LookUpKnowingEveryChange(first);
  return {std::move(first_lookup), LookUpKnowingEveryChange(second)};
}

std::string HostPath(std::string_view windows_path) { return LookUpHostPath(windows_path).path; }

bool StatusOf(const HostPathLookup& where, struct stat& info, bool follow) {
  if (where.missing) {
    errno = ENOENT;
    return false;
  }
  if (where.link_status && !(follow && S_ISLNK(where.link_status->st_mode))) {
    info = *where.link_status;
    return true;
  }
  return follow ? host::Status(where.at(), info) : host::LinkStatus(where.at(), info);
}

}  // namespace qz::platform::posix
