#include "apply/backup_list.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "format/dest_rule.h"
#include "apply/discard_file.h"
#include "common/update_log.h"
#include "apply/whole_file.h"
#include "common/product.h"
#include "platform/files.h"

namespace qz {

namespace pf = qz::platform;

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// A list longer than this was not written by the updater: a large update lists some
// tens of thousands of names.
constexpr std::uint32_t kLongestList = 64u << 20;

std::string ListPath(std::string_view backup_folder) {
  return std::string(backup_folder) + std::string(kBackupListName);
}

// Whether every folder on the way from the backup folder to `name` is a plain folder.
bool ReachedThroughPlainFolders(std::string_view backup_folder, std::string_view name) {
  for (std::size_t separator = name.find('\\'); separator != std::string_view::npos;
       separator = name.find('\\', separator + 1)) {
    const std::string folder = std::string(backup_folder) + std::string(name.substr(0, separator));
    if (pf::KindOfName(folder) != pf::NameKind::kPlainFolder) return false;
  }
  return true;
}

}  // namespace

void ListBackupName(std::string_view backup_folder, std::string_view name) {
  AppendLogLine(ListPath(backup_folder), std::string(name) + std::string(kLineEnd));
}

void RemoveListedBackups(std::string_view backup_folder) {
  const std::string list = ListPath(backup_folder);
  const std::string text = ReadWholeFile(list, kLongestList).bytes.value_or("");
  std::vector<std::string> folders;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find(kLineEnd, start);
    if (end == std::string::npos) end = text.size();  // a last line cut short names a name too
    std::string name = text.substr(start, end - start);
    start = end + kLineEnd.size();
    const bool is_folder = !name.empty() && name.back() == '\\';
    if (is_folder) name.pop_back();
    // Only names inside the backup folder, spelt as a Dest may be spelt. The updater's own
    // names of the application folder are no concern here: a copy drops its Dest's first
    // folder, so "Sub\Backup\A.txt" is listed as "Backup\A.txt".
    if (CheckRelativePath(name) != DestRefusal::kNone || name.front() == '\\') continue;
    const std::string path = std::string(backup_folder) + name;
    // A copy is reached only through folders of the backup folder's own, never through a
    // link put in a listed folder's place.
    if (!ReachedThroughPlainFolders(backup_folder, name)) continue;
    if (is_folder) {
      folders.push_back(path);
    } else {
      // One the next run could not remove would fail every later backed-up update.
      static_cast<void>(DiscardFile(path));
    }
  }
  // The deepest first: a folder goes once the folders in it have gone. One that holds
  // something the updater did not make stays.
  std::sort(folders.begin(), folders.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& folder : folders) static_cast<void>(pf::RemoveFolder(folder));
  static_cast<void>(DiscardFile(list));
}

}  // namespace qz
