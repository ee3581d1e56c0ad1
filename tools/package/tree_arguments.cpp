/*
 * Parses and checks the arguments of the tree command for both the package tool and the tree
 * checker, and turns them into what the later checks use. ParseTreeArguments runs first and only
 * sorts options and decides which output folder is needed. The functions that can throw
 * PackageError run afterwards, on the parsed result: MainExecutableOptionsOf reads the build
 * number and the accepted sums, and RelaunchCommand trims the command line. ReadHostFile is the
 * file reader that the comparisons and checks of the trees are given.
 */
#include "tree_arguments.h"

#include <algorithm>
#include <fstream>

#include "format/accepted_builds.h"
#include "command_line.h"
#include "format/manifest_format.h"

namespace qz::package_tool {

namespace {

namespace fs = std::filesystem;

int ParseBuildNumber(const std::string& text) {
  // At most five digits, so std::stoi cannot overflow an int: "99999" is still read, and then
  // refused by the range test below. A sign, a blank or a letter gives -1, which is refused the
  // same way.
  const bool digits = text.size() <= 5 && std::all_of(text.begin(), text.end(), [](char c) {
                        return c >= '0' && c <= '9';
                      });
  const int build = digits ? std::stoi(text) : -1;
  if (build < 0 || build > kMostBuildNumber) throw PackageError("the build number must be 0 to " + std::to_string(kMostBuildNumber) + ", not \"" + text + "\"");
  return build;
}

}  // namespace

std::optional<TreeArguments> ParseTreeArguments(const std::vector<std::string>& arguments, TreeCommandForm form,
                                                std::string& error) {
  const std::optional<CommandLine> read = ReadCommandLine(arguments, error);
  if (!read) return std::nullopt;
  TreeArguments parsed;
  // The single-valued options are assigned, so a repeated --old or --build keeps the value
  // read->options lists last. --accept-sum and --accept-from add to a list on each use.
  for (const auto& [name, value] : read->options) {
    if (name == "--old") {
      parsed.old_tree = value;
    } else if (name == "--new") {
      parsed.new_tree = value;
    } else if (name == "--build") {
      parsed.build = value;
    } else if (name == "--command") {
      parsed.command = value;
    } else if (name == "--accept-sum") {
      parsed.accepted_sums.push_back(value);
    } else if (name == "--accept-from") {
      parsed.accepted_from.push_back(value);
    } else if (name == "--delete-main-executable") {
      parsed.deletes_main_executable = true;
    } else if (name == "--plan" && form == TreeCommandForm::kPackage) {
      parsed.plan_only = true;
    } else if (name == "--report" && form == TreeCommandForm::kPackage) {
      parsed.report = value;
    } else {
      error = std::string(name) + " does not go with --old and --new";
      return std::nullopt;
    }
  }
  if (parsed.old_tree.empty() || parsed.new_tree.empty()) {
    // When both trees are missing, the message names --old.
    error = parsed.old_tree.empty() ? "--old names no tree" : "--new names no tree";
    return std::nullopt;
  }
  if (form == TreeCommandForm::kCheckOnly) {
    if (!read->positional.empty()) {
      error = "the check writes nothing: name no output folder";
      return std::nullopt;
    }
    return parsed;
  }
  // The package form needs exactly one output folder, or none with --plan: "--plan out" and "out1
  // out2" are both refused.
  if (read->positional.size() != (parsed.plan_only ? 0u : 1u)) {
    error = parsed.plan_only ? "--plan writes nothing: name no output folder"
                             : "name one output folder, or --plan";
    return std::nullopt;
  }
  if (parsed.plan_only) return parsed;
  // "out/" names the folder "out": its partial form must stand beside it, not in it.
  parsed.output = fs::absolute(fs::path(read->positional[0])).lexically_normal();
  // For example, "work/out/" becomes "/cwd/work/out/", whose filename is empty, so it turns into
  // "/cwd/work/out". The ".partial" suffix added later then gives "/cwd/work/out.partial".
  if (!parsed.output.has_filename()) parsed.output = parsed.output.parent_path();
  return parsed;
}

MainExecutableOptions MainExecutableOptionsOf(const TreeArguments& arguments) {
  MainExecutableOptions options;
  // Without --build, options.build keeps the default of MainExecutableOptions.
  if (arguments.build) options.build = ParseBuildNumber(*arguments.build);
  options.deletes_main_executable = arguments.deletes_main_executable;
  for (const std::string& text : arguments.accepted_sums) {
    const std::optional<std::uint32_t> sum = ParseBaseBuildSum(text);
    if (!sum) throw PackageError("--accept-sum \"" + text + "\" is no base-build sum (0x and up to eight hexadecimal digits)");
    options.accepted_sums.push_back(*sum);
  }
  for (const std::string& tree : arguments.accepted_from) {
    // Made absolute against the current folder now, so a relative --accept-from names the same
    // tree whatever changes the current folder later.
    options.accepted_from.push_back(fs::absolute(tree).lexically_normal().string());
  }
  return options;
}

std::optional<std::string> RelaunchCommand(const std::optional<std::string>& given) {
  if (!given) return std::nullopt;
  // Only blanks and tabs are trimmed, at both ends: "  run.exe -x\t" becomes "run.exe -x". A
  // missing command stays missing; one made only of blanks throws.
  const std::size_t first = given->find_first_not_of(" \t");
  if (first == std::string::npos) throw PackageError("the relaunch command line is empty");
  return given->substr(first, given->find_last_not_of(" \t") - first + 1);
}

Bytes ReadHostFile(const std::string& path) {
  std::ifstream in(fs::path(path), std::ios::binary);
  if (!in) throw PackageError("cannot read " + path);
  // Read in one piece: a byte at a time, through the stream's iterator, took a fiftieth of
  // the tool's time on a tree of libraries.
  std::error_code size_error;
  // The size is taken from the file system rather than from the stream, so that the buffer is
  // allocated once.
  const std::uintmax_t size = fs::file_size(fs::path(path), size_error);
  if (size_error) throw PackageError("cannot read " + path);
  Bytes bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A short read means the file shrank after its size was taken, and a byte left after the read
  // means it grew; either one is refused.
  if (in.gcount() != static_cast<std::streamsize>(bytes.size()) || in.peek() != std::ifstream::traits_type::eof()) {
    throw PackageError("cannot read " + path + ": it changed while it was read");
  }
  return bytes;
}

}  // namespace qz::package_tool
