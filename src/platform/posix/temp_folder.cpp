// TempFolder: Wine's temporary folder of the prefix's user.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

#include "platform/files.h"
#include "platform/posix/host_paths.h"

namespace qz::platform {

namespace {

// The name Wine gives the user's profile folder: the login name, else $USER, else root.
std::string UserName() {
  if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_name != nullptr) {
    return user->pw_name;
  }
  if (const char* name = std::getenv("USER"); name != nullptr && *name != '\0') return name;
  return "root";
}

// The text of a quoted registry string value: backslash escapes a character.
std::string UnquoteRegistryString(std::string_view quoted) {
  std::string text;
  for (std::size_t i = 0; i < quoted.size() && quoted[i] != '"'; ++i) {
    if (quoted[i] == '\\' && i + 1 < quoted.size()) ++i;
    text += quoted[i];
  }
  return text;
}

// The "TEMP" string of [Environment] in user.reg, where Wine keeps the user's
// environment; empty when there is none. Its lines read
//   [Environment] 1702540000
//   "TEMP"=str(2):"C:\\users\\root\\Temp"
std::string TempFromUserRegistry() {
  std::ifstream registry(posix::PrefixFolder() + "/user.reg");
  std::string line;
  bool in_environment = false;
  while (std::getline(registry, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      in_environment = line.rfind("[Environment]", 0) == 0;
      continue;
    }
    if (!in_environment || line.rfind("\"TEMP\"=", 0) != 0) continue;
    const std::size_t quote = line.find('"', 7);
    if (quote == std::string::npos) return {};
    return UnquoteRegistryString(std::string_view(line).substr(quote + 1));
  }
  return {};
}

// Creates a host folder and the folders above it.
void CreateHostFolders(const std::string& host_path) {
  for (std::size_t slash = host_path.find('/', 1); slash != std::string::npos;
       slash = host_path.find('/', slash + 1)) {
    mkdir(host_path.substr(0, slash).c_str(), 0777);
  }
  mkdir(host_path.c_str(), 0777);
}

std::string ProfileFolder() { return "C:\\users\\" + UserName(); }

// Expands the variables Wine's own environment gives a value ("%USERPROFILE%\Temp"); empty
// when the value names any other variable.
std::string ExpandProfileVariables(const std::string& value) {
  std::string expanded;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      expanded += value[i];
      continue;
    }
    const std::size_t end = value.find('%', i + 1);
    if (end == std::string::npos) return {};
    std::string name = value.substr(i + 1, end - i - 1);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "USERPROFILE") {
      expanded += ProfileFolder();
    } else if (name == "SYSTEMDRIVE") {
      expanded += "C:";
    } else if (name == "SYSTEMROOT" || name == "WINDIR") {
      expanded += "C:\\windows";
    } else {
      return {};
    }
    i = end;
  }
  return expanded;
}

}  // namespace

std::string TempFolder() {
  std::string folder = ExpandProfileVariables(TempFromUserRegistry());
  if (folder.empty()) folder = ProfileFolder() + "\\Temp";
  if (folder.back() != '\\') folder += '\\';
  // Windows always has its temporary folder; a fresh prefix may not have it yet.
  CreateHostFolders(posix::HostPath(folder));
  return folder;
}

}  // namespace qz::platform
