#include "installation_tree.h"

#include <system_error>

#include "format/manifest_format.h"
#include "package_contents.h"

namespace qz::package_tool {

namespace {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The path below the section's folder, its names joined with "\".
std::string RelativeName(const fs::path& path, const fs::path& section_folder) {
  std::string name;
  for (const fs::path& part : path.lexically_relative(section_folder)) {
    if (!name.empty()) name += '\\';
    name += Utf8(part);
  }
  return name;
}

// The tool never follows a link: a tree is what the vendor put in it, and a link could
// carry a file from anywhere into an update. A vendor who wants the bytes copies them in.
void RefuseLink(const fs::directory_entry& entry) {
  if (entry.is_symlink()) {
    throw PackageError(Utf8(entry.path()) + " is a symbolic link, which the tool does not follow: "
                                             "put the file or folder itself in the tree");
  }
}

TreeSection ReadSection(const fs::path& folder, std::string_view section_name) {
  TreeSection section;
  section.name = section_name;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    RefuseLink(*it);
    if (it->is_directory()) {
      section.folders.push_back(RelativeName(path, folder));
    } else if (it->is_regular_file()) {
      section.files.push_back({RelativeName(path, folder), path.generic_string()});
    } else {
      throw PackageError(Utf8(path) + " is neither a file nor a folder: it cannot be read");
    }
  }
  return section;
}

}  // namespace

InstallationTree ReadInstallationTree(const fs::path& root) {
  std::error_code error;
  if (!fs::is_directory(root, error)) {
    throw PackageError("the tree " + Utf8(root) + " is missing or is no folder");
  }
  InstallationTree tree;
  tree.root = Utf8(root);
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    RefuseLink(entry);
    const std::string name = Utf8(entry.path().filename());
    const std::optional<ManifestSection> section = FindManifestSection(name);
    if (!entry.is_directory() || !section) {
      throw PackageError(Utf8(entry.path()) +
                         ": a tree holds only one folder per manifest section (Core, Tools, User, "
                         "Template, Help, Filters, Dict, Extras, Color Inks, Tutorial, Wizards)");
    }
    tree.sections.push_back(ReadSection(fs::absolute(entry.path()).lexically_normal(), section->name));
  }
  return tree;
}

}  // namespace qz::package_tool
