// Implements TempFolder() of platform/files.h: Wine's temporary folder of the prefix's
// user, as user.reg gives it (parsers/temp_folder_value.h), else the profile's Temp.
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/posix/host/host_calls.h"
#include "platform/posix/host/host_paths.h"
#include "platform/posix/parsers/temp_folder_value.h"

namespace qz::platform {

namespace {

// The name Wine gives the user's profile folder: the login name, else $USER, else root.
// (The package tool asks for the temporary folder from several threads at once.)
std::string UserName() {
  if (const std::optional<posix::HostUser> user = posix::CurrentHostUser(); user && !user->name.empty()) {
    return user->name;
  }
  if (const char* name = std::getenv("USER"); name != nullptr && *name != '\0') return name;
  return "root";
}

std::string ProfileFolder() { return "C:\\users\\" + UserName(); }

}  // namespace

std::string TempFolder() {
  // The registry file is Wine's, read as the registry service reads it.
  const std::string user_registry =
      posix::host::ReadWholeFile(posix::PrefixFolder() + "/user.reg").value_or(std::string());
  std::string folder = posix::TempFolderFromUserRegistry(user_registry, ProfileFolder());
  if (folder.empty()) folder = ProfileFolder() + "\\Temp";
  if (folder.back() != '\\') folder += '\\';
  // Windows always has its temporary folder; a fresh prefix may not have it yet.
  posix::host::MakeFolders(posix::HostPath(folder));
  return folder;
}

}  // namespace qz::platform
