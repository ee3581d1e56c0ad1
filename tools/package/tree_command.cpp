/*
 * Makes a package from two installation trees. Before reading any tree, it checks that the output
 * folder lies outside every tree and holds only files this command writes. It then checks and
 * compares the trees, chooses an entry per change and compares each accepted tree with the old
 * one. It writes the description with names relative to the output and requires that text to parse
 * back to the same package. It then builds the package, runs the updater's checks on it and writes
 * the report. Last, it writes every file into a ".partial" folder that replaces the output in one
 * rename; RunTreeCommand turns any PackageError or filesystem_error into exit code 1.
 */
#include "tree_command.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "command_line.h"
#include "common/product.h"
#include "description_text.h"
#include "format/manifest_format.h"
#include "format/accepted_builds.h"
#include "accepted_trees.h"
#include "installation_tree.h"
#include "main_executable_checks.h"
#include "package_check.h"
#include "package_contents.h"
#include "package_description.h"
#include "tree_arguments.h"
#include "tree_check.h"
#include "tree_comparison.h"
#include "tree_entries.h"
#include "tree_report.h"

namespace qz::package_tool {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDescriptionName = "package.txt";
// The three package files, in the order that the list of files to write relies on: the parameter
// file, the manifest, then the payload.
constexpr std::string_view kPackageFileNames[] = {"QZUpdate.ini", "manifest.ini", "payload.bin"};

// Whether an existing output folder holds only what this command writes, so that
// replacing it loses nothing of anyone's.
void RequireReplaceableOutput(const fs::path& output, const std::string& blanked_name) {
  // A missing output folder holds nothing that could be lost.
  if (!fs::exists(output)) return;
  if (!fs::is_directory(output)) throw PackageError(output.string() + " exists and is no folder");
  for (const fs::directory_entry& entry : fs::directory_iterator(output)) {
    const std::string name = entry.path().filename().string();
    const bool ours = name == kDescriptionName || name == blanked_name || name == kAcceptedBuildsName ||
                      name == kUpdatedBuildName ||
                      std::find(std::begin(kPackageFileNames), std::end(kPackageFileNames), name) !=
                          std::end(kPackageFileNames);
    // A folder bearing one of these names is refused too, because it is not a regular file.
    if (!ours || !entry.is_regular_file()) {
      throw PackageError(output.string() + " holds " + name +
                         ", which is no package's: name another output folder or empty it");
    }
  }
}

// An output folder in a tree would be read as part of that tree by the next run, and
// replacing it would delete what the tree held there.
void RequireOutsideTrees(const fs::path& output, const TreeArguments& arguments) {
  // weakly_canonical resolves "..", and links in the part of the path that exists, so two
  // spellings of one folder compare equal. A trailing separator is dropped, so that no empty last
  // component spoils the comparison.
  const auto resolved = [](const fs::path& path) {
    fs::path whole = fs::weakly_canonical(path);
    return whole.has_filename() ? whole : whole.parent_path();
  };
  const fs::path folder = resolved(output);
  std::vector<std::string> trees = {arguments.old_tree.string(), arguments.new_tree.string()};
  trees.insert(trees.end(), arguments.accepted_from.begin(), arguments.accepted_from.end());
  for (const std::string& tree : trees) {
    const fs::path root = resolved(fs::path(tree));
    // Component by component, not as text: with the root C:\trees\new, both C:\trees\new and
    // C:\trees\new\out are refused, but C:\trees\newer\out passes.
    if (std::mismatch(root.begin(), root.end(), folder.begin(), folder.end()).first == root.end()) {
      throw PackageError("the output folder " + output.string() + " is inside the tree " + tree +
                         ": name an output folder outside the trees");
    }
  }
}

void WriteHostFile(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing first makes a failed flush show in the stream state that is tested next.
  out.close();
  if (!out) throw PackageError("cannot write " + path.string());
}

// A view into the bytes, not a copy: it is valid only while `bytes` lives.
std::string_view AsText(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The files are written into a folder beside the output, which then takes the output's
// place: the output is whole or absent.
void WriteOutputFolder(const fs::path& output, const std::vector<std::pair<std::string, std::string_view>>& files,
                       const std::string& blanked_name) {
  // Checked again right before anything is removed.
  RequireReplaceableOutput(output, blanked_name);
  fs::path partial = output;
  partial += ".partial";
  // Clears a ".partial" folder left behind by an earlier failed run.
  fs::remove_all(partial);
  try {
    fs::create_directories(partial);
    for (const auto& [name, content] : files) WriteHostFile(partial / name, content);
    fs::remove_all(output);
    fs::rename(partial, output);
  } catch (...) {
    // The original exception is the one rethrown; a failure to clean up is ignored.
    std::error_code ignored;
    fs::remove_all(partial, ignored);
    throw;
  }
}

std::string BlankedMainExecutableName() {
  const fs::path name{std::string(kMainExecutableName)};
  // For example, "App.exe" gives "App.blanked.exe".
  return name.stem().string() + ".blanked" + name.extension().string();
}

std::string Comment(const TreeArguments& arguments, const std::string& blanked_name, bool patches_main,
                    const MainExecutablePlan& plan) {
  std::string comment =
      "The update from the installation tree\n  " + fs::absolute(arguments.old_tree).lexically_normal().string() +
      "\nto\n  " + fs::absolute(arguments.new_tree).lexically_normal().string() +
      "\nmade by qzpackage from the two trees; the files below are named relative to this\n"
      "description. The package is made again from it (after any change) with:\n"
      "  qzpackage package.txt OUTPUT_FOLDER\n";
  if (patches_main) {
    comment += blanked_name + " beside it is the old main executable with its installation-data\n"
               "block blanked, as the updater blanks it before it patches it.\n";
  }
  if (plan.sum_after_update) {
    comment += "After the update the installed main executable has the base-build sum " +
               FormatBaseBuildSum(*plan.sum_after_update) + ":\na later update made from the new tree accepts it.\n";
  }
  return comment;
}

// The description as written: its files named relative to the output folder, where it
// stands, so that it names the same files wherever the trees and it are moved together.
PackageDescription RelativeToOutput(PackageDescription description, const fs::path& output) {
  const auto relative = [&output](std::string& file) {
    // Names that are empty or already relative are left as they are.
    if (file.empty() || !fs::path(file).is_absolute()) return;
    const fs::path shown = fs::path(file).lexically_relative(output);
    // lexically_relative returns an empty path when no relative path exists, for example on
    // another drive, and the absolute name is then kept. C:\trees\new\Core\a.dll, seen from
    // C:\pkg\out, becomes "../../trees/new/Core/a.dll".
    if (!shown.empty()) file = shown.generic_string();
  };
  for (PackageEntry& entry : description.entries) {
    relative(entry.old_file);
    relative(entry.new_file);
  }
  return description;
}

// The description must read back as it was made, so that the package made from it again
// is this package.
void RequireSameWhenReadBack(const PackageDescription& made, const std::string& text) {
  const PackageDescription read = ParseDescription(text);
  // Only the fields that the package is built from are compared, entry by entry, and the entry
  // counts must match.
  const auto same = [](const PackageEntry& a, const PackageEntry& b) {
    return a.section == b.section && a.action == b.action && a.dest == b.dest && a.old_file == b.old_file &&
           a.new_file == b.new_file;
  };
  if (read.build != made.build || read.command != made.command || read.accepted_sums != made.accepted_sums ||
      !std::equal(read.entries.begin(), read.entries.end(), made.entries.begin(), made.entries.end(), same)) {
    throw PackageError("the description written does not read back as the package it describes");
  }
}

// A share in percent, one decimal, or two below one percent ("0.05%"), and never 0 for a
// part that is not.
std::string Percent(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return "all";
  // The share is rounded to hundredths, at least 1 for a nonzero part. For part 1 and whole
  // 1000000 the rounding gives 0, raised to 1, so "0.01%". For part 3456 and whole 10000 it gives
  // 3456 hundredths, which round to 346 tenths, so "34.6%".
  const std::uint64_t hundredths = std::max<std::uint64_t>((part * 10000 + whole / 2) / whole, part > 0 ? 1 : 0);
  // Pads one digit to two, so 5 hundredths prints as "0.05%".
  const auto digits = [](std::uint64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); };
  if (hundredths < 100) return "0." + digits(hundredths) + "%";
  const std::uint64_t tenths = (hundredths + 5) / 10;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

struct ChangeCounts {
  std::size_t added = 0, removed = 0, patched = 0, replaced = 0;
};

ChangeCounts CountChanges(const TreeComparison& comparison, const TreeEntries& chosen) {
  ChangeCounts counts;
  for (std::size_t i = 0; i < comparison.changes.size(); ++i) {
    switch (comparison.changes[i].kind) {
      case TreeChangeKind::kAdded: ++counts.added; break;
      case TreeChangeKind::kRemoved: ++counts.removed; break;
      case TreeChangeKind::kChanged:
        // chosen.entries[i] is read for comparison.changes[i], so the entries must stay one per
        // change and in the same order.
        ++(chosen.entries[i].action == EntryAction::kPatch ? counts.patched : counts.replaced);
        break;
    }
  }
  return counts;
}

void MakeTreePackage(const TreeArguments& arguments, std::ostream& messages) {
  const auto progress = [&messages](const std::string& line) { messages << "qzpackage: " << line << std::endl; };
  const std::string blanked_name = BlankedMainExecutableName();
  if (!arguments.plan_only) {
    // The output is checked before any tree is read, so a bad output folder fails quickly. A plan
    // writes nothing and skips these checks.
    RequireOutsideTrees(arguments.output, arguments);
    RequireReplaceableOutput(arguments.output, blanked_name);
  }

  const CheckedTrees checked = CheckTrees(arguments, progress);
  const InstallationTree& old_tree = checked.old_tree;
  const InstallationTree& new_tree = checked.new_tree;
  const TreeComparison& comparison = checked.comparison;
  const MainExecutablePlan& plan = checked.plan;
  PackageDescription description;
  description.command = checked.command;
  description.build = plan.build;
  description.accepted_sums = plan.accepted_sums;
  progress(std::to_string(comparison.changes.size()) + " files differ");

  const TreeEntries chosen = ChooseTreeEntries(comparison, ReadHostFile, blanked_name, progress);
  description.entries = chosen.entries;
  for (const std::string& root : arguments.accepted_from) {
    progress("comparing " + root + " with the old tree");
    RequireAcceptedTreeMatches(old_tree, ReadInstallationTree(root), root, comparison, chosen, ReadHostFile);
  }
  // Only the written text uses relative names; the package below is built from `description`, and
  // its records come from `chosen`.
  const PackageDescription written = RelativeToOutput(description, arguments.output);
  const std::string text = DescriptionText(
      written, Comment(arguments, blanked_name, chosen.blanked_main_executable.has_value(), plan));
  RequireSameWhenReadBack(written, text);
  const PackageFiles package = MakePackageFromRecords(
      description, [&chosen](const PackageEntry& entry) { return RecordOf(chosen, entry); }, plan.sum_after_update);
  // The updater's own rules, as for a package made from a description: a refused package
  // writes nothing.
  const PackageCheck check =
      CheckPackage(package.parameter_file, package.manifest, package.payload, package.accepted_builds,
                   package.updated_build);
  // Runs before the report and before any file is written, so a refused package leaves nothing on
  // disk.
  if (!check.accepted()) throw PackageError("the package would be refused:\n" + ProblemList(check.problems));

  const ChangeCounts counts = CountChanges(comparison, chosen);
  // Used only for the ratio reported below.
  const std::uint64_t whole_tree = WholeTreeBytes(new_tree, comparison, chosen, ReadHostFile);
  const std::size_t package_size =
      package.parameter_file.size() + package.manifest.size() + package.payload.size();
  std::string accepted;
  for (const std::uint32_t sum : plan.accepted_sums) accepted += " " + FormatBaseBuildSum(sum);
  progress("build " + std::to_string(plan.build) +
           (plan.old_build ? " over build " + std::to_string(*plan.old_build) : std::string(" (the old build carries no number)")) +
           "; accepts" + accepted +
           (plan.sum_after_update ? "; leaves " + FormatBaseBuildSum(*plan.sum_after_update) : std::string()));
  progress("changes: " + std::to_string(counts.added) + " added, " + std::to_string(counts.removed) + " deleted, " +
           std::to_string(counts.patched) + " patched, " + std::to_string(counts.replaced) + " replaced; payload " +
           std::to_string(package.payload.size()) + " bytes, package " + std::to_string(package_size) + " bytes");
  progress("the whole new tree compressed: " + std::to_string(whole_tree) + " bytes; the payload is " +
           Percent(package.payload.size(), whole_tree) + " of it");
  // The report, of a plan too, is written first: a package written is a package reported.
  if (!arguments.report.empty()) {
    WriteHostFile(arguments.report, TreeReportText(comparison, chosen, plan, package.payload.size()));
  }
  if (arguments.plan_only) {
    progress("plan only: nothing written");
    return;
  }

  // The string_views point into `package`, `text` and `chosen`, which outlive WriteOutputFolder.
  std::vector<std::pair<std::string, std::string_view>> files = {
      {std::string(kPackageFileNames[0]), package.parameter_file},
      {std::string(kPackageFileNames[1]), package.manifest},
      {std::string(kPackageFileNames[2]), AsText(package.payload)},
      {std::string(kDescriptionName), text}};
  if (package.accepted_builds) files.emplace_back(std::string(kAcceptedBuildsName), *package.accepted_builds);
  if (package.updated_build) files.emplace_back(std::string(kUpdatedBuildName), *package.updated_build);
  if (chosen.blanked_main_executable) files.emplace_back(blanked_name, AsText(*chosen.blanked_main_executable));
  WriteOutputFolder(arguments.output, files, blanked_name);
  progress("wrote " + arguments.output.string() + ": " + std::to_string(description.entries.size()) +
           " entries, description " + std::string(kDescriptionName));
}

}  // namespace

bool IsTreeCommand(const std::vector<std::string>& arguments) {
  // Any argument equal to --old or --new selects this command, wherever it stands.
  return std::any_of(arguments.begin(), arguments.end(),
                     [](const std::string& argument) { return argument == "--old" || argument == "--new"; });
}

int RunTreeCommand(const std::vector<std::string>& arguments, std::ostream& messages) {
  std::string error;
  const std::optional<TreeArguments> parsed = ParseTreeArguments(arguments, TreeCommandForm::kPackage, error);
  if (!parsed) {
    // Parse errors name no exception, because ParseTreeArguments reports them through `error`.
    messages << "qzpackage: " << error << " (qzpackage --help shows every option)\n";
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
