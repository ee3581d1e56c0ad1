// ListFolder: FindFirstFile's listing of the names a pattern matches.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/posix/host_paths.h"

namespace qz::platform {

namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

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
    } else if (p < pattern.size() && (pattern[p] == '?' || UpperAscii(pattern[p]) == UpperAscii(name[n]))) {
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

// Windows lets a pattern that ends in ".*" also match the name without any extension,
// so "*.*" matches every name, also one without a dot.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
  if (MatchesWildcards(name, pattern)) return true;
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         MatchesWildcards(name, pattern.substr(0, pattern.size() - 2));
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

std::vector<FolderEntry> ListFolder(std::string_view pattern) {
  std::vector<FolderEntry> entries;
  std::size_t split = pattern.size();
  while (split > 0 && !IsSeparator(pattern[split - 1])) --split;
  if (split == 0 && pattern.size() >= 2 && pattern[1] == ':') split = 2;  // "C:*.*"
  const std::string_view name_pattern = pattern.substr(split);
  const std::string host_folder = posix::HostPath(pattern.substr(0, split));
  DIR* listing = host_folder.empty() ? nullptr : opendir(host_folder.c_str());
  if (listing == nullptr) {
    posix::SetLastError(kErrorPathNotFound);
    return entries;
  }
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (!MatchesPattern(name, name_pattern)) continue;
    struct stat info;
    const bool is_directory =
        stat((host_folder + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    entries.push_back({name, is_directory});
  }
  closedir(listing);
  std::sort(entries.begin(), entries.end(), ListsBefore);
  posix::SetLastError(entries.empty() ? kErrorFileNotFound : 0);
  return entries;
}

}  // namespace qz::platform
