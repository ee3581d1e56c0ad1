// What an update must change to turn one installation tree into another. Names are
// compared as Windows compares them, without regard to letter case; a file only in the new
// tree is added, one only in the old tree removed, one in both whose bytes differ changed,
// and one whose bytes are the same left out.
#pragma once

#include <string>
#include <vector>

#include "installation_tree.h"
#include "package_contents.h"

namespace qz::package_tool {

enum class TreeChangeKind { kAdded, kRemoved, kChanged };

struct TreeChange {
  std::string section;
  TreeChangeKind kind = TreeChangeKind::kChanged;
  std::string dest;        // spelt as the new tree spells it (the old tree, for a removal)
  std::string old_source;  // a removed or changed file's old bytes
  std::string new_source;  // an added or changed file's new bytes
};

struct TreeComparison {
  // Sections in the order the walk visits them, names in case-insensitive order.
  std::vector<TreeChange> changes;
  // What the update leaves as it is although the trees differ: folders, which it neither
  // makes nor removes.
  std::vector<std::string> notes;
};

// Compares two trees, reading the files both hold. Throws PackageError, before any file is
// read, for what an update cannot carry: a name the manifest cannot carry (only printable
// ASCII that Windows allows in a name, no device name, no name ending in a dot or a blank,
// a Dest of at most 253 characters), a name the updater refuses (format/dest_rule.h: the
// names it keeps for itself among them, and in either tree a file named as another's
// with "Temp" appended), two names in one folder that differ only in letter case, a file
// added in a folder that the old tree lacks (the walk makes no folders), a folder of the
// old tree that becomes a file (the walk removes no folders), a change in "Color
// Profiles" (never walked), more entries than entry numbers allow or more chunks than a
// payload holds; and when a file cannot be read.
TreeComparison CompareTrees(const InstallationTree& old_tree, const InstallationTree& new_tree,
                            const FileReader& read_file);

}  // namespace qz::package_tool
