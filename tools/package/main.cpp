// qzpackage: makes an update package folder from a description, or from two
// installation trees (tree_command.h).
//
//   qzpackage [--define NAME=VALUE]... DESCRIPTION OUTPUT_FOLDER
//   qzpackage --old OLD_TREE --new NEW_TREE ... (OUTPUT_FOLDER | --plan)
//   qzpackage --check FOLDER
//   qzpackage --carried-build NEW_TREE|MAIN_EXECUTABLE
//   qzpackage --help         (every option: command_line.h)
//
// Writes QZUpdate.ini, manifest.ini and payload.bin (and accepted-builds.txt when the
// description accepts base builds of its own, updated-build.txt when the package installs
// a main executable the updater can sum) into the output folder (made when
// missing), after checking the package with the updater's rules: a refused package
// writes nothing. --check checks a package folder (package_check.h). --carried-build
// prints the build number a main executable carries, as the updater reads it (what the
// vendor's script names an update after); given a tree, its main executable's, found as
// the walk finds it. Exits with 0, or with 1 after a message on
// standard error.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/accepted_builds.h"
#include "command_line.h"
#include "common/product.h"
#include "format/build_record.h"
#include "installation_tree.h"
#include "main_executable_checks.h"
#include "package_check.h"
#include "package_contents.h"
#include "package_description.h"
#include "tree_command.h"

namespace {

namespace fs = std::filesystem;
using qz::package_tool::Bytes;
using qz::package_tool::PackageError;

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PackageError("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) throw PackageError("cannot write " + path.string());
}

struct Arguments {
  qz::package_tool::Definitions definitions;
  fs::path description;
  fs::path output;
  std::optional<fs::path> check;          // --check FOLDER
  std::optional<fs::path> carried_build;  // --carried-build NEW_TREE|MAIN_EXECUTABLE
};

// False for a command line the tool does not understand, with the reason in `error`.
bool ParseArguments(const qz::package_tool::CommandLine& read, Arguments& arguments, std::string& error) {
  for (const auto& [name, value] : read.options) {
    if (name == "--define") {
      const std::size_t equals = value.find('=');
      if (equals == std::string::npos || equals == 0) {
        error = "--define needs NAME=VALUE, not \"" + value + "\"";
        return false;
      }
      arguments.definitions[value.substr(0, equals)] = value.substr(equals + 1);
    } else if (name == "--check") {
      arguments.check = fs::path(value);
    } else if (name == "--carried-build") {
      arguments.carried_build = fs::path(value);
    } else {
      error = std::string(name) + " goes with --old and --new";
      return false;
    }
  }
  if (arguments.check || arguments.carried_build) {
    if (!read.positional.empty() || !arguments.definitions.empty() || (arguments.check && arguments.carried_build)) {
      error = "--check and --carried-build each stand alone";
      return false;
    }
    return true;
  }
  if (read.positional.size() != 2) {
    error = "name a description and an output folder";
    return false;
  }
  arguments.description = fs::path(read.positional[0]);
  arguments.output = fs::path(read.positional[1]);
  return true;
}

void MakePackageFolder(const Arguments& arguments) {
  const auto description = qz::package_tool::ParseDescription(
      ReadWholeFile(arguments.description), arguments.definitions);
  // Files are named relative to the description's folder.
  const fs::path base = arguments.description.parent_path();
  const auto read_file = [&base](const std::string& name) {
    const std::string content = ReadWholeFile(base / fs::path(name));
    return Bytes(content.begin(), content.end());
  };
  const qz::package_tool::PackageFiles package =
      qz::package_tool::MakePackage(description, read_file);
  const qz::package_tool::PackageCheck check = qz::package_tool::CheckPackage(
      package.parameter_file, package.manifest, package.payload, package.accepted_builds, package.updated_build);
  if (!check.accepted()) {
    throw PackageError("the package would be refused:\n" + qz::package_tool::ProblemList(check.problems));
  }

  fs::create_directories(arguments.output);
  WriteWholeFile(arguments.output / "QZUpdate.ini", package.parameter_file);
  WriteWholeFile(arguments.output / "manifest.ini", package.manifest);
  WriteWholeFile(arguments.output / "payload.bin",
                 std::string_view(reinterpret_cast<const char*>(package.payload.data()),
                                  package.payload.size()));
  // A folder written before keeps no sums that this package no longer names.
  const std::pair<std::string_view, const std::optional<std::string>&> optional_files[] = {
      {qz::package_tool::kAcceptedBuildsName, package.accepted_builds},
      {qz::package_tool::kUpdatedBuildName, package.updated_build}};
  for (const auto& [name, content] : optional_files) {
    if (content) {
      WriteWholeFile(arguments.output / name, *content);
    } else {
      fs::remove(arguments.output / name);
    }
  }
}

// The main executable of a tree, or the named file itself.
fs::path MainExecutableOf(const fs::path& tree_or_file) {
  if (!fs::is_directory(tree_or_file)) return tree_or_file;
  const qz::package_tool::InstallationTree tree = qz::package_tool::ReadInstallationTree(tree_or_file);
  const qz::package_tool::TreeFile* file = qz::package_tool::FindMainExecutable(tree);
  if (!file) throw PackageError("holds no Core/" + std::string(qz::kMainExecutableName));
  return file->source;
}

int PrintCarriedBuild(const fs::path& tree_or_file) {
  try {
    const std::string content = ReadWholeFile(MainExecutableOf(tree_or_file));
    const std::optional<int> build = qz::CarriedBuild(Bytes(content.begin(), content.end()));
    if (!build) throw PackageError("carries no build number (no build marker followed by digits)");
    std::cout << *build << "\n";
    return 0;
  } catch (const PackageError& error) {
    std::cerr << "qzpackage: " << tree_or_file.string() << ": " << error.what() << "\n";
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> all(argv + 1, argv + argc);
  std::string error;
  const std::optional<qz::package_tool::CommandLine> read = qz::package_tool::ReadCommandLine(all, error);
  if (read && read->Has("--help")) {
    std::cout << qz::package_tool::UsageText();
    return 0;
  }
  if (read && qz::package_tool::IsTreeCommand(all)) return qz::package_tool::RunTreeCommand(all, std::cerr);
  Arguments arguments;
  if (!read || !ParseArguments(*read, arguments, error)) {
    std::cerr << "qzpackage: " << error << "\n" << qz::package_tool::UsageText();
    return 1;
  }
  if (arguments.check) return qz::package_tool::ReportPackageCheck(*arguments.check, std::cout, std::cerr);
  if (arguments.carried_build) return PrintCarriedBuild(*arguments.carried_build);
  try {
    MakePackageFolder(arguments);
  } catch (const PackageError& error) {
    std::cerr << "qzpackage: " << arguments.description.string() << ": " << error.what() << "\n";
    return 1;
  } catch (const fs::filesystem_error& error) {
    std::cerr << "qzpackage: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
