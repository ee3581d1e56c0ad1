#include "discovery/installed_folders.h"

#include "common/product.h"
#include "common/texts.h"

namespace qz {

namespace pf = qz::platform;

namespace {

constexpr std::size_t kFolderNameBufferSize = 1024;

enum class WhenMissing { kDiscoveryFails, kFolderAbsent };
enum class ValueNames { kFolder, kFileInFolder };

// A value the installer wrote, and the folder it gives.
struct InstalledFolderValue {
  std::string_view key;
  std::string_view value_name;
  std::string UpdateFolders::*folder;
  WhenMissing when_missing;
  ValueNames names = ValueNames::kFolder;
};

// Read in this order.
constexpr InstalledFolderValue kInstalledFolderValues[] = {
    {kToolsKey, kToolsDirValue, &UpdateFolders::tools, WhenMissing::kDiscoveryFails},
    {"Software\\Tormel\\Orvane 7\\User", "User_Dir", &UpdateFolders::user,
     WhenMissing::kDiscoveryFails},
    {"Software\\Tormel\\Orvane 7\\Help", "Help_File", &UpdateFolders::help,
     WhenMissing::kFolderAbsent, ValueNames::kFileInFolder},
    {"Software\\Tormel\\Orvane 7\\Filters", "Filters_Dir", &UpdateFolders::filters,
     WhenMissing::kDiscoveryFails},
    {"Software\\Tormel\\Orvane 7\\Template", "Tpl_Dir", &UpdateFolders::template_folder,
     WhenMissing::kFolderAbsent},
    {"Software\\Tormel\\Orvane 7\\Dictionaries", "Dict_Dir", &UpdateFolders::dictionaries,
     WhenMissing::kFolderAbsent},
};

// A folder inside the application folder, named by a text of the string table.
struct NamedFolder {
  TextId text;
  std::string UpdateFolders::*folder;
};

// Formed in this order.
constexpr NamedFolder kNamedFolders[] = {
    {TextId::kExtrasFolder, &UpdateFolders::extras},
    {TextId::kColorInksFolder, &UpdateFolders::color_inks},
    {TextId::kColorProfilesFolder, &UpdateFolders::color_profiles},
    {TextId::kTutorialFolder, &UpdateFolders::tutorial},
    {TextId::kWizardsFolder, &UpdateFolders::wizards},
};

std::optional<std::string> ReadFromEitherHive(const InstalledFolderValue& value,
                                              const RegistryReader& read_value) {
  for (const pf::RegistryHive hive :
       {pf::RegistryHive::kLocalMachine, pf::RegistryHive::kCurrentUser}) {
    if (auto text = ReadRegistryString(hive, value.key, value.value_name,
                                       kRegistryValueBufferSize, read_value)) {
      return text;
    }
  }
  return std::nullopt;
}

// A value that names a file in the folder ("Help_File"): the folder is the value cut
// before its last backslash, so a value that ends in a backslash loses just that. A value
// without any backslash names no folder: the folder is then absent.
std::string FolderOfFile(const std::string& file) {
  const std::size_t last = file.rfind('\\');
  return last == std::string::npos ? std::string() : file.substr(0, last);
}

// The User folder less its last name: a trailing backslash is passed over, then the
// backslash before the last name ends the folder. Only a backslash found beyond index 3
// cuts, so that a folder at the root of a drive ("D:\User") is its own application
// folder, trailing backslash and all.
std::string ApplicationFolderOf(const std::string& user) {
  auto i = static_cast<std::ptrdiff_t>(user.size()) - 1;
  if (user[static_cast<std::size_t>(i)] == '\\') --i;
  while (i > 0 && user[static_cast<std::size_t>(i)] != '\\') --i;
  return i > 3 ? user.substr(0, static_cast<std::size_t>(i)) : user;
}

void FormNamedFolders(UpdateFolders& folders) {
  for (const NamedFolder& named : kNamedFolders) {
    std::string path =
        folders.application + "\\" + LoadText(named.text, kFolderNameBufferSize);
    // A folder buffer holds 1023 characters; a path that would not fit is taken as no
    // folder at all rather than cut into a different one.
    if (path.size() >= kFolderBufferSize) path.clear();
    folders.*named.folder = std::move(path);
  }
}

}  // namespace

std::optional<std::string> ReadRegistryString(pf::RegistryHive hive, std::string_view key_path,
                                              std::string_view value_name,
                                              std::size_t buffer_size,
                                              const RegistryReader& read_value) {
  if (buffer_size == 0) return std::nullopt;
  const auto bytes = read_value(hive, key_path, value_name, buffer_size);
  if (!bytes) return std::nullopt;
  std::string text = bytes->substr(0, bytes->find('\0'));
  // A string stored without its terminator that fills the whole buffer leaves no room
  // for one: it counts as too long.
  if (text.size() > buffer_size - 1) return std::nullopt;
  return text;
}

bool DiscoverFolders(UpdateFolders& folders, const RegistryReader& read_value) {
  bool result = true;
  for (const InstalledFolderValue& value : kInstalledFolderValues) {
    std::string& folder = folders.*value.folder;
    const auto text = ReadFromEitherHive(value, read_value);
    if (!text) {
      folder.clear();
      if (value.when_missing == WhenMissing::kDiscoveryFails) result = false;
      continue;
    }
    folder = value.names == ValueNames::kFileInFolder ? FolderOfFile(*text) : *text;
  }

  // Without a User folder there is nothing to find the application folder from.
  if (folders.user.empty()) return false;
  folders.application = ApplicationFolderOf(folders.user);
  FormNamedFolders(folders);
  return result;
}

}  // namespace qz
