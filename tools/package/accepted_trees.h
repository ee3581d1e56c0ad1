// The other old trees an update accepts (--accept-from) must hold what the update relies
// on: every file it patches or keeps as the old tree holds it. An installation of such a
// tree would otherwise fail the update at a patch (and be restored) or be left with files
// the new tree does not have.
#pragma once

#include <string>

#include "installation_tree.h"
#include "package_contents.h"
#include "tree_comparison.h"
#include "tree_entries.h"

namespace qz::package_tool {

// Throws PackageError naming every file of `accepted` that is missing or differs from the
// old tree's among those the update patches or leaves out; the main executable, when
// patched, is compared as the updater patches it, blanked. `accepted_root` is how the
// vendor named the tree.
void RequireAcceptedTreeMatches(const InstallationTree& old_tree, const InstallationTree& accepted,
                                const std::string& accepted_root, const TreeComparison& comparison,
                                const TreeEntries& chosen, const FileReader& read_file);

}  // namespace qz::package_tool
