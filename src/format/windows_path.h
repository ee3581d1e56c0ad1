// When two spellings name the same Windows path, and when a path lies inside a folder, as
// the system resolves them: letter case does not count (ascii.h), a run of separators reads
// as one ("Tools\\Data.bin" is "TOOLS\data.bin", and a folder value that ends in "\" joined
// with "\" and a Dest that begins with one is still the same file), separators at the end
// name the folder itself, and only the two that begin a network path ("\\server\share")
// stay two. "/" separates as "\" does. The key is what tables of paths are kept by.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "format/ascii.h"

namespace qz {

[[nodiscard]] constexpr bool IsWindowsSeparator(char c) { return c == '\\' || c == '/'; }

[[nodiscard]] inline std::string WindowsPathKey(std::string_view path) {
  std::string key;
  key.reserve(path.size());
  std::size_t i = 0;
  // A network path keeps the pair it begins with: "\\server\x" is not "\server\x" (a
  // folder of the current drive).
  if (path.size() >= 2 && IsWindowsSeparator(path[0]) && IsWindowsSeparator(path[1])) {
    key = "\\\\";
    i = 2;
  }
  const std::size_t root = key.size();
  for (; i < path.size(); ++i) {
    const char c = path[i];
    if (IsWindowsSeparator(c)) {
      if (key.size() > root && key.back() != '\\') key += '\\';
      if (key.empty()) key += '\\';  // the root of the current drive
      continue;
    }
    key += LowerAscii(c);
  }
  if (key.size() > root + 1 && key.back() == '\\') key.pop_back();
  return key;
}

// The part of `path` inside `folder`, spelt as in `path` and without the separators that
// lead to it ("Sub\x.flt" for "D:\Filters\\\Sub\x.flt" in "D:\Filters\"); nothing when
// the path does not lie inside the folder, or names the folder itself. A folder that is
// no more than a root of the current drive or of a network ("\", "\\") holds nothing.
[[nodiscard]] inline std::optional<std::string_view> NameInsideFolder(std::string_view path, std::string_view folder) {
  const std::string folder_key = WindowsPathKey(folder);
  if (folder_key.empty() || folder_key == "\\" || folder_key == "\\\\") return std::nullopt;
  // The path's key must begin with the folder's and go on with a separator. The start of
  // the path whose key is the folder's ends where the folder key's characters run out.
  std::size_t matched = 0;  // characters of the folder key met so far
  std::size_t i = 0;
  if (folder_key.starts_with("\\\\")) {
    if (path.size() < 2 || !IsWindowsSeparator(path[0]) || !IsWindowsSeparator(path[1])) return std::nullopt;
    matched = i = 2;
  } else if (path.size() >= 2 && IsWindowsSeparator(path[0]) && IsWindowsSeparator(path[1])) {
    return std::nullopt;  // a network path is inside no folder of a drive
  }
  for (; i < path.size() && matched < folder_key.size(); ++i) {
    if (IsWindowsSeparator(path[i])) {
      // A run of separators is one; none may lead past the folder key's own.
      if (matched > 0 && folder_key[matched - 1] == '\\' && IsWindowsSeparator(path[i - 1])) continue;
      if (folder_key[matched] != '\\') return std::nullopt;
    } else if (LowerAscii(path[i]) != folder_key[matched]) {
      return std::nullopt;
    }
    ++matched;
  }
  if (matched < folder_key.size() || i == path.size() || !IsWindowsSeparator(path[i])) return std::nullopt;
  while (i < path.size() && IsWindowsSeparator(path[i])) ++i;
  if (i == path.size()) return std::nullopt;
  return path.substr(i);
}

}  // namespace qz
