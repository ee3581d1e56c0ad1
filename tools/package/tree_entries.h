// The entries of a package that turns one installation tree into another: an added file
// is a replacement, a removed one a deletion, and a changed one a delta patch or a
// replacement, whichever record (the compressed chunk) is smaller. The main executable is
// patched from its blanked form, as the walk blanks it before patching it. Every patch
// chosen is proved before its record is kept.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "package_contents.h"
#include "package_description.h"
#include "tree_comparison.h"

namespace qz::package_tool {

// How an entry's record was chosen: the sizes of the records weighed (a patch only for a
// changed file) and the one stored; nothing of either for a deletion.
struct EntryChoice {
  std::optional<std::uint64_t> patch_bytes;
  std::optional<std::uint64_t> replacement_bytes;
  std::uint64_t stored_bytes = 0;
};

struct TreeEntries {
  // The entries in the order of the changes, and how each was chosen.
  std::vector<PackageEntry> entries;
  std::vector<EntryChoice> choices;
  // The record of every entry with a chunk, by section and Dest.
  std::map<std::pair<std::string, std::string>, Bytes> records;
  // The old main executable as the updater patches it, when its entry is a patch: the
  // entry's old file names it by `blanked_main_executable_name`.
  std::optional<Bytes> blanked_main_executable;
  // The replacement records of every added and changed file together: what these files
  // would cost shipped whole.
  std::uint64_t replacement_bytes = 0;
};

// One line about each change as it is decided, for a person who waits.
using ProgressLine = std::function<void(const std::string& line)>;

// Throws PackageError when a file cannot be read or a patch fails its proof.
TreeEntries ChooseTreeEntries(const TreeComparison& comparison, const FileReader& read_file,
                              const std::string& blanked_main_executable_name,
                              const ProgressLine& progress);

// What the whole new tree costs shipped whole, every file a replacement record: the
// changed and added files' records already made, the files the update leaves out
// compressed now.
std::uint64_t WholeTreeBytes(const InstallationTree& new_tree, const TreeComparison& comparison,
                             const TreeEntries& chosen, const FileReader& read_file);

// The record a RecordSource gives for an entry of `entries`.
Bytes RecordOf(const TreeEntries& entries, const PackageEntry& entry);

}  // namespace qz::package_tool
