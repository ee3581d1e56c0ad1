#include "tree_command.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "common/product.h"
#include "description_text.h"
#include "installation_tree.h"
#include "package_check.h"
#include "package_contents.h"
#include "package_description.h"
#include "tree_comparison.h"
#include "tree_entries.h"

namespace qz::package_tool {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "usage: qzpackage --old OLD_TREE --new NEW_TREE --build NUMBER [--command LINE] OUTPUT_FOLDER\n";
constexpr std::string_view kDescriptionName = "package.txt";
constexpr std::string_view kPackageFileNames[] = {"QZUpdate.ini", "manifest.ini", "payload.bin"};

struct TreeArguments {
  fs::path old_tree;
  fs::path new_tree;
  std::string build;
  std::optional<std::string> command;
  fs::path output;
};

std::optional<TreeArguments> ParseTreeArguments(const std::vector<std::string>& arguments) {
  TreeArguments parsed;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool has_value = i + 1 < arguments.size();
    if (argument == "--old" && has_value) {
      parsed.old_tree = arguments[++i];
    } else if (argument == "--new" && has_value) {
      parsed.new_tree = arguments[++i];
    } else if (argument == "--build" && has_value) {
      parsed.build = arguments[++i];
    } else if (argument == "--command" && has_value) {
      parsed.command = arguments[++i];
    } else if (argument.starts_with("-")) {
      return std::nullopt;
    } else {
      positional.push_back(argument);
    }
  }
  if (parsed.old_tree.empty() || parsed.new_tree.empty() || parsed.build.empty() || positional.size() != 1) {
    return std::nullopt;
  }
  // "out/" names the folder "out": its partial form must stand beside it, not in it.
  parsed.output = fs::absolute(fs::path(positional[0])).lexically_normal();
  if (!parsed.output.has_filename()) parsed.output = parsed.output.parent_path();
  return parsed;
}

int ParseBuildNumber(const std::string& text) {
  const bool digits = text.size() <= 5 && std::all_of(text.begin(), text.end(), [](char c) {
                        return c >= '0' && c <= '9';
                      });
  const int build = digits ? std::stoi(text) : -1;
  if (build < 0 || build > 32767) throw PackageError("the build number must be 0 to 32767, not \"" + text + "\"");
  return build;
}

// The command line as the parameter file keeps it: a profile value loses its outer blanks.
std::optional<std::string> RelaunchCommand(const std::optional<std::string>& given) {
  if (!given) return std::nullopt;
  const std::size_t first = given->find_first_not_of(" \t");
  if (first == std::string::npos) throw PackageError("the relaunch command line is empty");
  return given->substr(first, given->find_last_not_of(" \t") - first + 1);
}

Bytes ReadHostFile(const std::string& path) {
  std::ifstream in(fs::path(path), std::ios::binary);
  if (!in) throw PackageError("cannot read " + path);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw PackageError("cannot read " + path);
  return bytes;
}

// Whether an existing output folder holds only what this command writes, so that
// replacing it loses nothing of anyone's.
void RequireReplaceableOutput(const fs::path& output, const std::string& blanked_name) {
  if (!fs::exists(output)) return;
  if (!fs::is_directory(output)) throw PackageError(output.string() + " exists and is no folder");
  for (const fs::directory_entry& entry : fs::directory_iterator(output)) {
    const std::string name = entry.path().filename().string();
    const bool ours = name == kDescriptionName || name == blanked_name ||
                      std::find(std::begin(kPackageFileNames), std::end(kPackageFileNames), name) !=
                          std::end(kPackageFileNames);
    if (!ours || !entry.is_regular_file()) {
      throw PackageError(output.string() + " holds " + name +
                         ", which is no package's: name another output folder or empty it");
    }
  }
}

void WriteHostFile(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) throw PackageError("cannot write " + path.string());
}

std::string_view AsText(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The files are written into a folder beside the output, which then takes the output's
// place: the output is whole or absent.
void WriteOutputFolder(const fs::path& output, const std::vector<std::pair<std::string, std::string_view>>& files,
                       const std::string& blanked_name) {
  RequireReplaceableOutput(output, blanked_name);
  fs::path partial = output;
  partial += ".partial";
  fs::remove_all(partial);
  try {
    fs::create_directories(partial);
    for (const auto& [name, content] : files) WriteHostFile(partial / name, content);
    fs::remove_all(output);
    fs::rename(partial, output);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(partial, ignored);
    throw;
  }
}

std::string BlankedMainExecutableName() {
  const fs::path name{std::string(kMainExecutableName)};
  return name.stem().string() + ".blanked" + name.extension().string();
}

std::string Comment(const TreeArguments& arguments, const std::string& blanked_name, bool patches_main) {
  std::string comment =
      "The update from the installation tree\n  " + fs::absolute(arguments.old_tree).lexically_normal().string() +
      "\nto\n  " + fs::absolute(arguments.new_tree).lexically_normal().string() +
      "\nmade by qzpackage from the two trees. The package is made again from this description\n"
      "(after any change to it) with: qzpackage package.txt OUTPUT_FOLDER\n";
  if (patches_main) {
    comment += blanked_name + " beside it is the old main executable with its installation-data\n"
               "block blanked, as the updater blanks it before it patches it.\n";
  }
  return comment;
}

// The description must read back as it was made, so that the package made from it again
// is this package.
void RequireSameWhenReadBack(const PackageDescription& made, const std::string& text) {
  const PackageDescription read = ParseDescription(text);
  const auto same = [](const PackageEntry& a, const PackageEntry& b) {
    return a.section == b.section && a.action == b.action && a.dest == b.dest && a.old_file == b.old_file &&
           a.new_file == b.new_file;
  };
  if (read.build != made.build || read.command != made.command ||
      !std::equal(read.entries.begin(), read.entries.end(), made.entries.begin(), made.entries.end(), same)) {
    throw PackageError("the description written does not read back as the package it describes");
  }
}

void MakeTreePackage(const TreeArguments& arguments, std::ostream& messages) {
  const auto progress = [&messages](const std::string& line) { messages << "qzpackage: " << line << std::endl; };
  PackageDescription description;
  description.build = ParseBuildNumber(arguments.build);
  description.command = RelaunchCommand(arguments.command);
  const std::string blanked_name = BlankedMainExecutableName();
  RequireReplaceableOutput(arguments.output, blanked_name);

  progress("comparing " + arguments.old_tree.string() + " with " + arguments.new_tree.string());
  const InstallationTree old_tree = ReadInstallationTree(arguments.old_tree);
  const InstallationTree new_tree = ReadInstallationTree(arguments.new_tree);
  const TreeComparison comparison = CompareTrees(old_tree, new_tree, ReadHostFile);
  for (const std::string& note : comparison.notes) progress("note: " + note);
  progress(std::to_string(comparison.changes.size()) + " files differ");

  const TreeEntries chosen = ChooseTreeEntries(comparison, ReadHostFile, blanked_name, progress);
  description.entries = chosen.entries;
  const std::string text =
      DescriptionText(description, Comment(arguments, blanked_name, chosen.blanked_main_executable.has_value()));
  RequireSameWhenReadBack(description, text);
  const PackageFiles package = MakePackageFromRecords(
      description, [&chosen](const PackageEntry& entry) { return RecordOf(chosen, entry); });
  // The updater's own rules, as for a package made from a description: a refused package
  // writes nothing.
  const PackageCheck check = CheckPackage(package.parameter_file, package.manifest, package.payload);
  if (!check.accepted()) throw PackageError("the package would be refused:\n" + ProblemList(check.problems));

  std::vector<std::pair<std::string, std::string_view>> files = {
      {std::string(kPackageFileNames[0]), package.parameter_file},
      {std::string(kPackageFileNames[1]), package.manifest},
      {std::string(kPackageFileNames[2]), AsText(package.payload)},
      {std::string(kDescriptionName), text}};
  if (chosen.blanked_main_executable) files.emplace_back(blanked_name, AsText(*chosen.blanked_main_executable));
  WriteOutputFolder(arguments.output, files, blanked_name);
  progress("wrote " + arguments.output.string() + ": " + std::to_string(description.entries.size()) +
           " entries, payload " + std::to_string(package.payload.size()) + " bytes, description " +
           std::string(kDescriptionName));
}

}  // namespace

bool IsTreeCommand(const std::vector<std::string>& arguments) {
  return std::any_of(arguments.begin(), arguments.end(),
                     [](const std::string& argument) { return argument == "--old" || argument == "--new"; });
}

int RunTreeCommand(const std::vector<std::string>& arguments, std::ostream& messages) {
  const std::optional<TreeArguments> parsed = ParseTreeArguments(arguments);
  if (!parsed) {
    messages << kUsage;
    return 1;
  }
  try {
    MakeTreePackage(*parsed, messages);
  } catch (const PackageError& error) {
    messages << "qzpackage: " << error.what() << "\n";
    return 1;
  } catch (const fs::filesystem_error& error) {
    messages << "qzpackage: " << error.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace qz::package_tool
