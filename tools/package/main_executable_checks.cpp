/*
 * Decides, from the old and new trees' main executables, which base builds an update accepts and
 * which build it brings, refusing whatever would strand installations. CheckMainExecutables reads
 * the old main executable for its sum and stamped build, adds the sums the options name, then
 * reads the new one, settles the build and sums the file as the updater's stamping would leave it.
 * Stamped and SumOnceStamped replay that stamping on a copy of the bytes, so the sum a later
 * update must accept is known before anything is installed.
 */
#include "main_executable_checks.h"

#include <algorithm>

#include "format/accepted_builds.h"
#include "format/base_build_sum.h"
#include "format/build_record.h"
#include "format/main_executable_entry.h"
#include "format/manifest_format.h"
#include "format/marker.h"

namespace qz::package_tool {

namespace {

// Builds the path shown in messages from the tree's root, the first stored section and the main
// executable's name.
std::string Shown(const InstallationTree& tree) {
  return tree.root + "/" + std::string(kManifestSections[0].name) + "/" + std::string(kMainExecutableName);
}

std::optional<std::size_t> BuildMarkerAt(const Bytes& bytes) {
  return FindMarker(bytes.data(), bytes.size(), kBuildMarker);
}

// The sum the updater checks, or a refusal that says why it cannot be taken.
std::uint32_t RequireSum(const Bytes& bytes, const std::string& shown, const std::string& consequence) {
  const std::optional<std::uint32_t> sum = BaseBuildSum(bytes);
  if (!sum) {
    throw PackageError(shown + " holds no whole installation-data block (the marker \"CMIFAKMJSPLSDSM\" and 256 "
                       "bytes from it): " + consequence);
  }
  return *sum;
}

// The file with `record` written at the build marker, as the updater's stamping writes it:
// a record that runs past a marker at the very end makes the file longer.
Bytes Stamped(Bytes bytes, std::size_t marker, const BuildRecord& record) {
  // Grows the file only when the record runs past its end: with 100 bytes, a marker at 95 and a
  // 10-byte record the result has 105 bytes; with a marker at 10 it keeps 100.
  bytes.resize(std::max(bytes.size(), marker + record.size()));
  std::copy(record.begin(), record.end(), bytes.begin() + static_cast<std::ptrdiff_t>(marker));
  return bytes;
}

// The old tree's main executable: its sum is the one the package accepts.
Bytes RequireOldMainExecutable(const InstallationTree& tree, const FileReader& read_file) {
  const TreeFile* file = FindMainExecutable(tree);
  if (!file) {
    throw PackageError(Shown(tree) + " is missing: the updater finds an installation by its main executable and "
                       "updates only the builds it accepts, which the package takes from this file; put the "
                       "installed " + std::string(kMainExecutableName) + " there");
  }
  return read_file(file->source);
}

}  // namespace

// Sections are searched in the tree's order and files in listed order, so the first match wins.
const TreeFile* FindMainExecutable(const InstallationTree& tree) {
  for (const TreeSection& section : tree.sections) {
    for (const TreeFile& file : section.files) {
      if (IsMainExecutableEntry(section.name, file.dest)) return &file;
    }
  }
  return nullptr;
}

// Nothing when either the marker or a record for `build` is missing; otherwise whatever
// BaseBuildSum gives for the stamped copy, which may itself be nothing.
std::optional<std::uint32_t> SumOnceStamped(const Bytes& main_executable, int build) {
  const std::optional<std::size_t> marker = BuildMarkerAt(main_executable);
  const std::optional<BuildRecord> record = FormatBuildRecord(build);
  if (!marker || !record) return std::nullopt;
  return BaseBuildSum(Stamped(main_executable, *marker, *record));
}

MainExecutablePlan CheckMainExecutables(const InstallationTree& old_tree, const InstallationTree& new_tree,
                                        const FileReader& read_file, const MainExecutableOptions& options) {
  MainExecutablePlan plan;
  // The old tree's sum is pushed first, so accepted_sums[0] is always it and any later duplicate
  // of it is caught by accept.
  const Bytes old_main = RequireOldMainExecutable(old_tree, read_file);
  plan.accepted_sums.push_back(RequireSum(old_main, Shown(old_tree),
                                          "the updater would refuse every installation of it (\"Installation "
                                          "Data Error.\"); put the installed " +
                                              std::string(kMainExecutableName) + " there"));
  plan.old_build = CarriedBuild(old_main);
  // A base build accepted twice would be refused by the description's reader, far from
  // the option that named it.
  const auto accept = [&plan](std::uint32_t sum, const std::string& given) {
    if (std::find(plan.accepted_sums.begin(), plan.accepted_sums.end(), sum) != plan.accepted_sums.end()) {
      throw PackageError(given + ": the base-build sum " + FormatBaseBuildSum(sum) +
                         " is accepted already (the old tree's, or given before): leave it out");
    }
    plan.accepted_sums.push_back(sum);
  };
  for (const std::string& root : options.accepted_from) {
    // A tree with no sections serves only to build the path; the other root is never listed, and
    // its main executable is read straight through read_file.
    const std::string path = Shown(InstallationTree{root, {}});
    accept(RequireSum(read_file(path), path, "the updater would refuse every installation of it; name another old tree"),
           "--accept-from " + root);
  }
  for (const std::uint32_t sum : options.accepted_sums) accept(sum, "--accept-sum " + FormatBaseBuildSum(sum));

  const TreeFile* new_file = FindMainExecutable(new_tree);
  if (!new_file) {
    // With the main executable deleted, the build must come from --build and no sum after the
    // update is set.
    if (!options.deletes_main_executable) {
      throw PackageError(Shown(new_tree) + " is missing: the update would delete the main program and could not "
                         "start it again; put the new " + std::string(kMainExecutableName) +
                         " there, or give --delete-main-executable if the update removes it on purpose");
    }
    if (!options.build) throw PackageError("an update that deletes the main executable needs --build NUMBER");
    plan.build = *options.build;
  } else {
    const Bytes new_main = read_file(new_file->source);
    const std::optional<std::size_t> marker = BuildMarkerAt(new_main);
    if (!marker) {
      throw PackageError(Shown(new_tree) + " holds no build marker \"" + std::string(kBuildMarker) +
                         "\": the updater could not stamp the build into it, and no later update could tell which "
                         "build it is; put the new main executable, with its build record, there");
    }
    const std::optional<int> carried = CarriedBuild(new_main);
    // A given build wins, then the carried one; -1 marks neither and is refused next. With no
    // --build and build 120 carried the plan brings 120.
    plan.build = options.build.value_or(carried.value_or(-1));
    if (plan.build < 0) {
      throw PackageError(Shown(new_tree) + " carries no build number after its build marker: give --build NUMBER");
    }
    // Only a carried build can conflict: --build 121 over a carried 120 is refused, while --build
    // 121 with nothing carried is taken.
    if (carried && *carried != plan.build) {
      throw PackageError(Shown(new_tree) + " carries build " + std::to_string(*carried) + ", but the update would "
                         "stamp " + std::to_string(plan.build) + " into it: the installation would then differ from "
                         "the new tree and a later update made from that tree would refuse it; give --build " +
                         std::to_string(*carried) + " (or leave --build out), or put the main executable of build " +
                         std::to_string(plan.build) + " there");
    }
    // Done before summing because Stamped needs a record; FormatBuildRecord gives nothing for a
    // build above kMostBuildNumber.
    const std::optional<BuildRecord> record = FormatBuildRecord(plan.build);
    if (!record) throw PackageError("the build number must be 0 to " + std::to_string(kMostBuildNumber) + ", not " + std::to_string(plan.build));
    plan.sum_after_update = RequireSum(Stamped(new_main, *marker, *record), Shown(new_tree),
                                       "after this update no later update could accept the installation; put the "
                                       "new main executable, with its block, there");
  }
  // Checked on both paths, and only when the old file carries a build; an equal build is refused
  // too, so old 120 needs at least 121.
  if (plan.old_build && plan.build <= *plan.old_build) {
    throw PackageError("the update brings build " + std::to_string(plan.build) + ", which is not above build " +
                       std::to_string(*plan.old_build) + " of " + Shown(old_tree) +
                       ": the new tree must hold a later build than the old one");
  }
  return plan;
}

}  // namespace qz::package_tool
