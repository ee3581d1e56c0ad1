// An installation as the tool compares it: one folder per manifest section (the
// application folder as "Core", then "Tools", "User" and so on), each with its files and
// subfolders named relative to the section's folder as a manifest names them
// ("Presets\Sharpen.ini").
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qz::package_tool {

struct TreeFile {
  std::string dest;    // relative to the section's folder, names joined with "\"
  std::string source;  // where its bytes are, as the tool's file reader takes it
};

struct TreeSection {
  std::string name;                  // the manifest section's own spelling
  std::vector<TreeFile> files;
  std::vector<std::string> folders;  // every subfolder, as files name them
};

struct InstallationTree {
  std::string root;  // for messages
  std::vector<TreeSection> sections;
};

// Lists a tree on the host file system; a file's source is its absolute path. Throws
// PackageError for a tree that is missing or no folder, a file at its top, a top folder
// that is no manifest section, a symbolic link anywhere in it (never followed, whatever
// it leads to), and anything else in it that is neither a file nor a folder. The order of
// the lists is the file system's.
InstallationTree ReadInstallationTree(const std::filesystem::path& root);

}  // namespace qz::package_tool
