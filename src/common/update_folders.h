// The folders an update works in: the installation's, found by folder discovery, and the
// updater's own work and backup folders.
#pragma once

#include <cstddef>
#include <string>

namespace qz {

// Folder buffers hold at most 1023 characters.
inline constexpr std::size_t kFolderBufferSize = 1024;

// An empty text means the folder is absent. The work and backup folders end in "\"; the
// others do not.
struct UpdateFolders {
  std::string application;
  std::string tools;
  std::string user;
  std::string help;
  std::string template_folder;
  std::string filters;
  std::string dictionaries;
  std::string extras;
  std::string color_inks;
  std::string color_profiles;
  std::string tutorial;
  std::string wizards;
  std::string work;
  std::string backup;
};

}  // namespace qz
