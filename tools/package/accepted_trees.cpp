#include "accepted_trees.h"

#include <algorithm>
#include <map>
#include <vector>
#include <utility>

#include "common/product.h"
#include "format/ascii.h"
#include "main_executable_blanking.h"

namespace qz::package_tool {

namespace {

// A file's place as Windows compares names: its section and its Dest in one letter case.
using Place = std::pair<std::string, std::string>;

Place PlaceOf(const std::string& section, const std::string& dest) {
  return {UpperAsciiCopy(section), UpperAsciiCopy(dest)};
}

}  // namespace

void RequireAcceptedTreeMatches(const InstallationTree& old_tree, const InstallationTree& accepted,
                                const std::string& accepted_root, const TreeComparison& comparison,
                                const TreeEntries& chosen, const FileReader& read_file) {
  // What the update does to each file of the old tree it names; the others it leaves out.
  std::map<Place, EntryAction> actions;
  for (std::size_t i = 0; i < comparison.changes.size(); ++i) {
    const TreeChange& change = comparison.changes[i];
    if (change.kind != TreeChangeKind::kAdded) actions[PlaceOf(change.section, change.dest)] = chosen.entries[i].action;
  }
  std::map<Place, const TreeFile*> accepted_files;
  for (const TreeSection& section : accepted.sections) {
    for (const TreeFile& file : section.files) accepted_files[PlaceOf(section.name, file.dest)] = &file;
  }

  std::vector<std::string> differing;
  for (const TreeSection& section : old_tree.sections) {
    for (const TreeFile& file : section.files) {
      const auto action = actions.find(PlaceOf(section.name, file.dest));
      if (action != actions.end() && action->second != EntryAction::kPatch) continue;
      const std::string shown = section.name + "\\" + file.dest;
      const auto other = accepted_files.find(PlaceOf(section.name, file.dest));
      if (other == accepted_files.end()) {
        differing.push_back(shown + " (missing)");
        continue;
      }
      Bytes mine = read_file(file.source);
      Bytes theirs = read_file(other->second->source);
      // The installation-data block is each installation's own; a patch starts from the
      // blanked file.
      if (IsMainExecutableEntry(section.name, file.dest)) {
        mine = BlankedForPatching(mine);
        theirs = BlankedForPatching(theirs);
      }
      if (mine != theirs) differing.push_back(shown + (action != actions.end() ? " (patched)" : " (kept)"));
    }
  }
  if (!differing.empty()) {
    // In the order a person looks them up, not the file system's.
    std::sort(differing.begin(), differing.end());
    std::string list;
    for (const std::string& line : differing) list += "\n  " + line;
    throw PackageError("--accept-from " + accepted_root +
                       ": these files differ from the old tree's, and the update patches or keeps them, so it would "
                       "fail or leave other files on those installations:" + list +
                       "\nmake a separate update from that tree, or accept only trees that match the old one");
  }
}

}  // namespace qz::package_tool
