// What the two trees' main executables must be for an update that installs, stamps and
// chains: the old one must be a build the updater can accept (its base-build sum is what
// the package accepts), the new one must carry the build marker and the installation-data
// block, and the build the update brings must be the new one's and lie above the old one's.
// Checked before anything is compiled or written, each refusal naming the file and what to
// do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "installation_tree.h"
#include "package_contents.h"

namespace qz::package_tool {

struct MainExecutableOptions {
  std::optional<int> build;                   // given; else the new main executable's
  bool deletes_main_executable = false;       // the new tree lacks it on purpose
  std::vector<std::uint32_t> accepted_sums;   // more base builds the package accepts
  std::vector<std::string> accepted_from;     // more old trees whose main executables it accepts
};

struct MainExecutablePlan {
  int build = 0;                             // the build the update brings
  std::optional<int> old_build;              // the old main executable's stamped build
  std::vector<std::uint32_t> accepted_sums;  // the old tree's first, then the others
  // The installed main executable's base-build sum once the update has stamped it: what a
  // later update made from the new tree accepts. Nothing when the update deletes it.
  std::optional<std::uint32_t> sum_after_update;
};

// The main executable's file in a tree: the one whose entry the walk would take for it;
// null when the tree has none.
const TreeFile* FindMainExecutable(const InstallationTree& tree);

// The base-build sum of a main executable once the updater has stamped `build` into it:
// what an installation holds after an update that installs it. Nothing without a build
// marker or a whole installation-data block, or for a build outside 0 to 32767.
std::optional<std::uint32_t> SumOnceStamped(const Bytes& main_executable, int build);

// Throws PackageError for what would make an update that breaks or strands installations:
// an old tree without the main executable or with one whose sum the updater cannot take;
// a new tree without it (unless `deletes_main_executable`), or with one without the build
// marker or a whole installation-data block; a build that is not the new main executable's
// or not above the old one's.
MainExecutablePlan CheckMainExecutables(const InstallationTree& old_tree, const InstallationTree& new_tree,
                                        const FileReader& read_file, const MainExecutableOptions& options);

}  // namespace qz::package_tool
