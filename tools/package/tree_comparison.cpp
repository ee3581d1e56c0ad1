#include "tree_comparison.h"

#include <algorithm>
#include <array>
#include <map>

#include "format/ascii.h"
#include "format/dest_rule.h"
#include "format/payload.h"
#include "format/manifest_format.h"

namespace qz::package_tool {

namespace {

// Entry numbers are 16-bit and start at 1, and the chunk total that the payload split
// shows is the chunks plus one in 16 bits.
constexpr std::size_t kMaxEntries = kMostManifestEntries;
constexpr std::size_t kMaxChunks = kMostPayloadRecords;

// Windows compares file names without regard to letter case; the names here are ASCII
// (CheckDest), whose case Windows folds letter by letter.
std::string Folded(std::string_view name) { return UpperAsciiCopy(name); }

std::string Shown(std::string_view section, std::string_view dest) {
  return dest.empty() ? std::string(section) : std::string(section) + "\\" + std::string(dest);
}

std::string_view ParentOf(std::string_view dest) {
  const std::size_t slash = dest.rfind('\\');
  return slash == std::string_view::npos ? std::string_view() : dest.substr(0, slash);
}

// Refuses a Dest that the manifest or the description cannot carry, or that the updater
// refuses (format/dest_rule.h). The updater hands the Dest's bytes to the system's ANSI
// calls, whose code page differs from one machine to another: only printable ASCII names
// the same file everywhere.
void CheckDest(std::string_view section, std::string_view dest) {
  const auto refuse = [&](std::string_view why) {
    throw PackageError(Shown(section, dest) + ": the manifest cannot carry this name: " + std::string(why));
  };
  if (!dest.empty() && dest.front() == ' ') refuse("it begins with a blank, which a manifest value loses");
  if (dest.find("${") != std::string_view::npos) refuse("a description reads \"${\" as a value to fill in");
  if (std::any_of(dest.begin(), dest.end(), [](char c) { return c < 0x20 || c > 0x7E; })) {
    refuse("only printable ASCII names the same file on every Windows");
  }
  // Then the updater's own rule, which also keeps its own names (the journal, the backup
  // folder, the names it puts beside a destination) out of every package.
  if (const DestRefusal refusal = qz::CheckDest(dest); refusal != DestRefusal::kNone) {
    throw PackageError(Shown(section, dest) + ": the updater refuses this name, which " +
                       DescribeDestRefusal(refusal) + ": rename the file, or leave it out of the trees");
  }
}

// Refuses a tree that holds a file whose name is another's with "Temp" appended: the
// patch of that other file writes its output there, and its rollback removes it. Over
// all sections at once, since their folders come from the registry and may be one.
void CheckPatchOutputs(const InstallationTree& tree) {
  std::vector<std::string> dests;
  std::vector<std::string> shown;
  for (const TreeSection& section : tree.sections) {
    for (const TreeFile& file : section.files) {
      dests.push_back(file.dest);
      shown.push_back(Shown(section.name, file.dest));
    }
  }
  const std::vector<PatchOutputClash> clashes = FindPatchOutputClashes(dests);
  if (clashes.empty()) return;
  const PatchOutputClash& clash = clashes.front();
  throw PackageError(tree.root + ": " + shown[clash.output] + ": the updater refuses this name, which is " +
                     shown[clash.destination] + "'s with \"Temp\" appended, where the update of that file "
                     "writes its patched copy: rename one of the two");
}

// One tree's section, its files and folders by their folded names.
struct FoldedSection {
  bool present = false;
  std::map<std::string, const TreeFile*> files;
  std::map<std::string, std::string> folders;
};

FoldedSection FoldSection(const InstallationTree& tree, std::string_view section_name) {
  FoldedSection folded;
  for (const TreeSection& section : tree.sections) {
    if (section.name != section_name) continue;
    if (folded.present) {
      throw PackageError(tree.root + ": two folders stand for the section \"" + section.name + "\"");
    }
    folded.present = true;
    const auto refuse_twin = [&](std::string_view name) {
      throw PackageError(tree.root + ": " + Shown(section_name, name) +
                         " and another name differ only in letter case: Windows cannot hold both");
    };
    for (const std::string& folder : section.folders) {
      if (!folded.folders.emplace(Folded(folder), folder).second) refuse_twin(folder);
    }
    for (const TreeFile& file : section.files) {
      const std::string key = Folded(file.dest);
      if (folded.folders.count(key) != 0 || !folded.files.emplace(key, &file).second) refuse_twin(file.dest);
    }
  }
  return folded;
}

// Whether a file may be added at `dest`: the walk makes no folders.
bool FolderExists(const FoldedSection& section, std::string_view dest) {
  const std::string_view parent = ParentOf(dest);
  return section.present && (parent.empty() || section.folders.count(Folded(parent)) != 0);
}

void CompareSection(std::string_view name, const FoldedSection& old_section,
                    const FoldedSection& new_section, std::vector<TreeChange>& changes,
                    std::vector<std::string>& notes) {
  std::map<std::string, std::pair<const TreeFile*, const TreeFile*>> files;
  for (const auto& [key, file] : old_section.files) files[key].first = file;
  for (const auto& [key, file] : new_section.files) files[key].second = file;
  for (const auto& [key, pair] : files) {
    const auto [old_file, new_file] = pair;
    if (new_file == nullptr) {
      CheckDest(name, old_file->dest);
      changes.push_back({std::string(name), TreeChangeKind::kRemoved, old_file->dest, old_file->source, {}});
      continue;
    }
    CheckDest(name, new_file->dest);
    if (old_file != nullptr) {
      changes.push_back(
          {std::string(name), TreeChangeKind::kChanged, new_file->dest, old_file->source, new_file->source});
    } else if (old_section.folders.count(key) != 0) {
      throw PackageError(Shown(name, new_file->dest) +
                         " is a folder in the old tree and a file in the new one: the update removes no folders");
    } else if (!FolderExists(old_section, new_file->dest)) {
      throw PackageError(Shown(name, new_file->dest) + " is new in a folder that the old tree lacks (" +
                         Shown(name, ParentOf(new_file->dest)) + "): the update makes no folders");
    } else {
      changes.push_back({std::string(name), TreeChangeKind::kAdded, new_file->dest, {}, new_file->source});
    }
  }
  for (const auto& [key, folder] : old_section.folders) {
    if (new_section.folders.count(key) == 0) {
      notes.push_back(Shown(name, folder) + " stays in the installation: the update removes no folders");
    }
  }
  for (const auto& [key, folder] : new_section.folders) {
    if (old_section.folders.count(key) == 0) {
      notes.push_back(Shown(name, folder) + " is not made in the installation: the update makes no folders");
    }
  }
  if (new_section.present && !old_section.present) {
    notes.push_back(std::string(name) + " is not made in the installation: the update makes no folders");
  }
}

}  // namespace

TreeComparison CompareTrees(const InstallationTree& old_tree, const InstallationTree& new_tree,
                            const FileReader& read_file) {
  TreeComparison comparison;
  for (const ManifestSection& section : kManifestSectionsInWalkOrder) {
    const std::size_t before = comparison.changes.size();
    CompareSection(section.name, FoldSection(old_tree, section.name), FoldSection(new_tree, section.name),
                   comparison.changes, comparison.notes);
    if (section.walk_position == 0 && comparison.changes.size() != before) {
      throw PackageError(Shown(section.name, comparison.changes[before].dest) + ": the section \"" +
                         std::string(section.name) + "\" is never walked: the update cannot change its files");
    }
  }
  CheckPatchOutputs(old_tree);
  CheckPatchOutputs(new_tree);

  // The files both trees hold stay out when their bytes are the same.
  std::erase_if(comparison.changes, [&read_file](const TreeChange& change) {
    return change.kind == TreeChangeKind::kChanged && read_file(change.old_source) == read_file(change.new_source);
  });
  const std::size_t chunks = static_cast<std::size_t>(
      std::count_if(comparison.changes.begin(), comparison.changes.end(),
                    [](const TreeChange& change) { return change.kind != TreeChangeKind::kRemoved; }));
  if (comparison.changes.size() > kMaxEntries || chunks > kMaxChunks) {
    throw PackageError(std::to_string(comparison.changes.size()) + " entries with " + std::to_string(chunks) +
                       " chunks: an update holds at most " + std::to_string(kMaxEntries) + " entries and " +
                       std::to_string(kMaxChunks) + " chunks");
  }
  return comparison;
}

}  // namespace qz::package_tool
