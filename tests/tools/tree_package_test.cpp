// The package tool's package from two installation trees: which files become which
// entries (names compared without regard to case, the smaller record of a changed file,
// the main executable patched from its blanked form), what it refuses, and the folder it
// writes: the same bytes for the same trees, and again from the description it wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "noise.h"
#include "main_executable.h"
#include "package_contents.h"
#include "package_description.h"
#include "patch_writer.h"
#include "recording_ui.h"
#include "tree_check.h"
#include "tree_command.h"
#include "tree_comparison.h"
#include "tree_entries.h"

namespace qz::test {
namespace {

namespace fs = std::filesystem;
namespace tool = qz::package_tool;
using tool::Bytes;
using tool::TreeChangeKind;

// The string's characters as bytes, with no terminator. It serves for file contents and for
// expected contents alike.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Trees in memory: "Section\name" -> content; a file's source is its tree and key.
using Files = std::map<std::string, Bytes>;

// Each key is split at its first backslash into section and name, so "Core\Sub\A.txt" lands in
// section Core as "Sub\A.txt". Sections appear in the order first met, folders before files. Each
// file's source is root + "/" + key, which Reader splits back at the first slash.
tool::InstallationTree MakeTree(const std::string& root, const Files& files,
                                const std::vector<std::string>& folders = {}) {
  tool::InstallationTree tree;
  tree.root = root;
  // The returned reference is used at once in each statement below and never kept, since a later
  // push_back may move the sections.
  const auto section_of = [&tree](const std::string& name) -> tool::TreeSection& {
    for (tool::TreeSection& section : tree.sections) {
      if (section.name == name) return section;
    }
    tree.sections.push_back({name, {}, {}});
    return tree.sections.back();
  };
  for (const std::string& folder : folders) {
    // With no backslash, find gives npos: the section is the whole key, and substr(npos + 1) wraps
    // to substr(0), the whole key again.
    const std::size_t slash = folder.find('\\');
    section_of(folder.substr(0, slash)).folders.push_back(folder.substr(slash + 1));
  }
  for (const auto& [key, content] : files) {
    const std::size_t slash = key.find('\\');
    section_of(key.substr(0, slash)).files.push_back({key.substr(slash + 1), root + "/" + key});
  }
  return tree;
}

// Two trees in memory. Every field defaults to empty, so the aggregate initializers in Refusals
// can stop after any of them.
struct TreePair {
  Files old_files = {};
  Files new_files = {};
  std::vector<std::string> old_folders = {};
  std::vector<std::string> new_folders = {};
  // Sources that are listed but cannot be read.
  std::vector<std::string> unreadable = {};

  // The reader captures this, so it must not outlive the TreePair. The "old" prefix picks
  // old_files and any other prefix new_files; the rest is the map key. A listed unreadable source
  // throws PackageError before the lookup, and an unknown key throws std::out_of_range from at().
  tool::FileReader Reader() const {
    return [this](const std::string& source) {
      const std::size_t slash = source.find('/');
      const Files& files = source.substr(0, slash) == "old" ? old_files : new_files;
      if (std::find(unreadable.begin(), unreadable.end(), source) != unreadable.end()) {
        throw tool::PackageError("cannot read " + source);
      }
      return files.at(source.substr(slash + 1));
    };
  }
  // The trees get the roots "old" and "new", the prefixes Reader tells apart.
  tool::TreeComparison Compare() const {
    return tool::CompareTrees(MakeTree("old", old_files, old_folders), MakeTree("new", new_files, new_folders),
                              Reader());
  }
};

// One line per change, in the comparison's own order, so a test can check the whole order as one
// string.
std::string Describe(const tool::TreeComparison& comparison) {
  std::string text;
  for (const tool::TreeChange& change : comparison.changes) {
    // Any kind other than added or removed prints as changed.
    const char* kind = change.kind == TreeChangeKind::kAdded     ? "added"
                       : change.kind == TreeChangeKind::kRemoved ? "removed"
                                                                 : "changed";
    text += std::string(kind) + " " + change.section + "\\" + change.dest + "\n";
  }
  return text;
}

TEST(TreeComparison, NamesMatchWithoutRegardToCaseAndChangesRunInWalkOrder) {
  TreePair trees;
  trees.old_files = {{"Core\\README.TXT", Text("old")},  {"Core\\Lib.dll", Text("same")},
                     {"Core\\Sub\\A.txt", Text("same")}, {"Core\\Gone.txt", Text("gone")},
                     {"Help\\Orvane.txt", Text("help")}, {"Template\\Card.tpl", Text("card")}};
  trees.old_folders = {"Core\\Sub"};
  trees.new_files = {{"Core\\Readme.txt", Text("new")},  {"Core\\LIB.DLL", Text("same")},
                     {"Core\\SUB\\a.txt", Text("same")}, {"Core\\sub\\New.txt", Text("added")},
                     {"Help\\Orvane.txt", Text("help, new")}, {"Template\\Card.tpl", Text("card, new")}};
  trees.new_folders = {"Core\\sub"};
  // Unchanged files stay out whatever their spelling; a changed one takes the new tree's
  // spelling; "Template" is walked before "Help".
  EXPECT_EQ(Describe(trees.Compare()),
            "removed Core\\Gone.txt\n"
            "changed Core\\Readme.txt\n"
            "added Core\\sub\\New.txt\n"
            "changed Template\\Card.tpl\n"
            "changed Help\\Orvane.txt\n");
}

// A pair of trees the comparison must refuse, and words its message must contain, matched as a
// substring.
struct Refusal {
  std::string name;
  TreePair trees;
  std::string message;  // a part of the message
};

// gtest prints a failing case by its name instead of its bytes.
void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.name; }

// count files named f0, f1, … in Core, each holding "x".
Files ManyFiles(std::size_t count) {
  Files files;
  for (std::size_t i = 0; i < count; ++i) files["Core\\f" + std::to_string(i)] = Text("x");
  return files;
}

// Each case starts from a Core holding Readme.txt with "old" and adds the one thing the tool must
// stop at.
std::vector<Refusal> Refusals() {
  const Files core = {{"Core\\Readme.txt", Text("old")}};
  // core plus one file, "new" by default. Readme.txt keeps "old", so in a new tree the added name
  // is the case's change.
  const auto with = [&core](std::string name, Bytes content = Text("new")) {
    Files files = core;
    files[std::move(name)] = std::move(content);
    return files;
  };
  // count added files beside Readme.txt. With 32767 of them, each needs a payload chunk, one more
  // than the 32766 the message names.
  const auto with_many = [&core](std::size_t count) {
    Files files = ManyFiles(count);
    files.insert(core.begin(), core.end());
    return files;
  };
  // Each pair is given in TreePair's field order: old files, new files, old folders, new folders,
  // unreadable sources.
  return {
      {"NotAscii", {core, with("Core\\Caf\xC3\xA9.txt")}, "only printable ASCII"},
      {"ForbiddenCharacter", {core, with("Core\\a?b.txt")}, "a character that Windows does not allow in a name"},
      {"TrailingDot", {core, with("Core\\Notes.")}, "ending in a dot or a blank, which Windows drops"},
      {"DeviceName", {core, with("Core\\com1.txt")}, "device"},
      {"DestTooLong", {core, with("Core\\" + std::string(255, 'a'))}, "longer than the 253 characters"},
      {"NamesThatDifferOnlyInCase", {core, with("Core\\README.txt")}, "differ only in letter case"},
      {"NewFileInAFolderTheOldTreeLacks", {core, with("Core\\Sub\\x.txt"), {}, {"Core\\Sub"}},
       "new in a folder that the old tree lacks (Core\\Sub)"},
      {"NewSectionFolder", {core, with("Tutorial\\x.txt")}, "lacks (Tutorial)"},
      {"FolderBecomesAFile", {with("Core\\Sub\\x.txt"), with("Core\\Sub"), {"Core\\Sub"}, {}},
       "a folder in the old tree and a file in the new one"},
      {"ChangeInColorProfiles",
       {with("Color Profiles\\x.icc", Text("a")), with("Color Profiles\\x.icc", Text("b"))},
       "never walked"},
      {"MoreEntriesThanNumbers", {ManyFiles(32767), {}}, "at most 32766 entries"},
      {"MoreChunksThanThePayloadCounts", {core, with_many(32767)}, "32766 chunks"},
      {"UnreadableFile", {with("Core\\Lost.txt"), with("Core\\Lost.txt"), {}, {}, {"old/Core\\Lost.txt"}},
       "cannot read old/Core\\Lost.txt"},
      // The updater's own names, even on a file that does not change.
      {"OriginalBesideItsFile", {core, {{"Core\\Readme.txt", Text("new")}, {"Core\\Readme.txt~old", Text("old")}}},
       "Core\\Readme.txt~old: the updater refuses this name, which has a last name ending in ~old"},
      {"FileInTheBackupFolder",
       {with("Core\\Backup\\Log.txt"), with("Core\\Backup\\Log.txt"), {"Core\\Backup"}, {"Core\\Backup"}},
       "Core\\Backup\\Log.txt: the updater refuses this name, which names the updater's backup folder"},
      {"PatchOutputOfAFileOfAnotherSection",
       {with("Tools\\readme.TXTtemp", Text("x")), with("Tools\\readme.TXTtemp", Text("x"))},
       "Tools\\readme.TXTtemp: the updater refuses this name, which is Core\\Readme.txt's with \"Temp\" appended, "
       "where the update of that file writes its patched copy: rename one of the two"},
  };
}

class TreeRefusal : public ::testing::TestWithParam<Refusal> {};

// The case passes only if Compare throws PackageError holding the expected words. Acceptance adds
// a failure showing the first 500 characters of the changes, and any other exception fails the
// test through gtest.
TEST_P(TreeRefusal, StopsWithItsReason) {
  const Refusal& refusal = GetParam();
  try {
    const tool::TreeComparison comparison = refusal.trees.Compare();
    ADD_FAILURE() << "accepted:\n" << Describe(comparison).substr(0, 500);
  } catch (const tool::PackageError& error) {
    EXPECT_NE(std::string(error.what()).find(refusal.message), std::string::npos) << error.what();
  }
}

// Case names become test names, so they must stay unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Trees, TreeRefusal, ::testing::ValuesIn(Refusals()),
                         [](const auto& info) { return info.param.name; });

// The entries chosen for the changes, and their records.
class TreeEntries : public ::testing::Test {
 protected:
  // The entry choice gets the comparison, the trees' own reader and the file name that the main
  // executable's patch names as its old file. Each progress line is gathered in progress_, one per
  // line.
  tool::TreeEntries Choose(const TreePair& trees) {
    return tool::ChooseTreeEntries(trees.Compare(), trees.Reader(), "Orvane7.blanked.exe",
                                   [this](const std::string& line) { progress_ += line + "\n"; });
  }
  // Lookup is by destination without its section, so "Lib.dll" and not "Tools\Lib.dll". Throwing
  // lets a missing entry fail the test with its name.
  static const tool::PackageEntry& EntryFor(const tool::TreeEntries& chosen, const std::string& dest) {
    for (const tool::PackageEntry& entry : chosen.entries) {
      if (entry.dest == dest) return entry;
    }
    throw std::runtime_error("no entry for " + dest);
  }
  std::string progress_;
};

TEST_F(TreeEntries, AChangedFileIsAPatchOrAReplacementWhicheverRecordIsSmaller) {
  const Bytes library = Noise(20000, 1);
  Bytes library_new = library;
  // One byte changed in 20000 leaves a delta patch far smaller than the file, so a patch wins.
  library_new[7000] ^= 0x5A;
  TreePair trees;
  // Data.bin gets unrelated noise of the same size; Old.txt is only in the old tree and Added.txt
  // only in the new one.
  trees.old_files = {{"Tools\\Lib.dll", library}, {"Tools\\Data.bin", Noise(3000, 2)}, {"Tools\\Old.txt", Text("x")}};
  trees.new_files = {{"Tools\\Lib.dll", library_new}, {"Tools\\Data.bin", Noise(3000, 3)}, {"Tools\\Added.txt", Text("hello")}};
  const tool::TreeEntries chosen = Choose(trees);

  const tool::PackageEntry& patched = EntryFor(chosen, "Lib.dll");
  EXPECT_EQ(patched.action, tool::EntryAction::kPatch);
  // The old file is named by the reader's source string, tree prefix included.
  EXPECT_EQ(patched.old_file, "old/Tools\\Lib.dll");
  // The record equals a chunk built from MakeDeltaPatch of the two contents, so the chosen patch
  // is exactly that one.
  EXPECT_EQ(tool::RecordOf(chosen, patched), tool::ChunkRecord(patched, patch::MakeDeltaPatch(library, library_new)));
  // Nothing in common: the patch would carry the whole file and more.
  const tool::PackageEntry& replaced = EntryFor(chosen, "Data.bin");
  EXPECT_EQ(replaced.action, tool::EntryAction::kReplace);
  EXPECT_EQ(tool::RecordOf(chosen, replaced), tool::ChunkRecord(replaced, Noise(3000, 3)));
  EXPECT_EQ(EntryFor(chosen, "Added.txt").action, tool::EntryAction::kReplace);
  EXPECT_EQ(EntryFor(chosen, "Old.txt").action, tool::EntryAction::kDelete);
  // No file here is in Core under the main executable's name, so no blanked copy is kept.
  EXPECT_FALSE(chosen.blanked_main_executable);
  EXPECT_NE(progress_.find("Tools\\Lib.dll: patch "), std::string::npos) << progress_;
  // The report gives each record's real size: noise is stored as it stands.
  EXPECT_NE(progress_.find("Tools\\Data.bin: patch "), std::string::npos) << progress_;
  // Data.bin's line gives both sizes and ends with the choice, replacement.
  EXPECT_NE(progress_.find(" bytes, replacement 3000 bytes: replacement\n"), std::string::npos) << progress_;
  EXPECT_TRUE(RecordingUi::Shown().empty());
}

// The walk blanks the main executable before it patches it: its patch is made from the
// blanked file, whichever installation data the old tree's copy carries.
TEST_F(TreeEntries, TheMainExecutableIsPatchedFromItsBlankedForm) {
  fixtures::MainExecutableOptions options;
  // The fixture builds a main executable with its installation-data block inside a 30000-byte
  // body; blanking changes only that block.
  options.body = fixtures::FillerBytes(30000);
  options.block_at = 12000;
  const Bytes installed = fixtures::MakeMainExecutable(options);
  const Bytes blanked = fixtures::BlankedMainExecutable(installed);
  // The new file is the blanked one with three bytes appended, so against the blanked form only
  // the tail differs.
  Bytes updated = blanked;
  updated.insert(updated.end(), {'n', 'e', 'w'});
  TreePair trees;
  // The same bytes under the same name in two sections, so only the section decides which copy is
  // the main executable.
  trees.old_files = {{"Core\\Orvane7.exe", installed}, {"Tools\\orvane7.exe", installed}};
  trees.new_files = {{"Core\\ORVANE7.EXE", updated}, {"Tools\\orvane7.exe", updated}};
  const tool::TreeEntries chosen = Choose(trees);

  // entries[0] is taken as Core's entry and entries[1] as Tools'. The test relies on the tool's
  // walk giving them in that order.
  ASSERT_EQ(chosen.entries.size(), 2u);
  const tool::PackageEntry& main = chosen.entries[0];
  EXPECT_EQ(main.action, tool::EntryAction::kPatch);
  // The main executable's patch names the blanked file given to Choose as its old file, not its
  // source in the old tree.
  EXPECT_EQ(main.old_file, "Orvane7.blanked.exe");
  // The result carries the blanked bytes, and they match the fixture's own blanking of the
  // installed file.
  EXPECT_TRUE(chosen.blanked_main_executable == blanked);
  EXPECT_EQ(tool::RecordOf(chosen, main), tool::ChunkRecord(main, patch::MakeDeltaPatch(blanked, updated)));
  // Only "Core" holds the main executable.
  const tool::PackageEntry& namesake = chosen.entries[1];
  // Tools' copy is patched from the installed bytes as read, data block and all.
  EXPECT_EQ(namesake.old_file, "old/Tools\\orvane7.exe");
  EXPECT_EQ(tool::RecordOf(chosen, namesake),
            tool::ChunkRecord(namesake, patch::MakeDeltaPatch(installed, updated)));
}

// A folder on the host for one test, removed with everything in it.
class HostFolder {
 public:
  // One random_device draw names the folder. create_directories throws if it cannot make it,
  // failing the test at construction.
  HostFolder() : path_(fs::temp_directory_path() / ("qz-tree-test-" + std::to_string(std::random_device()()))) {
    fs::create_directories(path_);
  }
  ~HostFolder() {
    std::error_code ignored;
    // Removal errors are swallowed, so the destructor never throws during unwinding.
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void WriteHostFile(const fs::path& path, const Bytes& bytes) {
  // Parents are made first, so a test can write a file deep in a tree that does not exist yet. The
  // temporary stream flushes and closes at the end of the statement.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadHostFile(const fs::path& path) {
  // A missing or unreadable file gives no bytes instead of an error; tests that need a file check
  // that it is not empty.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TreeCommand : public ::testing::Test {
 protected:
  // The default pair has three parts. The main executable is at build 390 in the old tree; in the
  // new tree it is blanked, one byte longer and restamped to 391. Lib.dll has one bit flipped, and
  // one settings file is renamed. Tests that loop over cases call SetUp again after removing the
  // trees.
  void SetUp() override {
    fixtures::MainExecutableOptions options;
    options.body = fixtures::FillerBytes(20000);
    options.build_at = 15000;  // build 390
    installed_ = fixtures::MakeMainExecutable(options);
    Bytes updated = fixtures::BlankedMainExecutable(installed_);
    updated.push_back('!');
    // RestampBuild rewrites the build recorded in the file. Run's default --build 391 matches it,
    // and a mismatch is refused.
    ASSERT_TRUE(fixtures::RestampBuild(updated, 391));
    const Bytes library = Noise(10000, 4);
    Bytes library_new = library;
    // One bit changed in 10000 bytes keeps Lib.dll a patch, as the report test expects.
    library_new[100] ^= 1;
    WriteHostFile(old_tree() / "Core" / "Orvane7.exe", installed_);
    WriteHostFile(old_tree() / "Core" / "Lib.dll", library);
    WriteHostFile(old_tree() / "User" / "Old Settings.ini", Text("old"));
    WriteHostFile(new_tree() / "Core" / "Orvane7.exe", updated);
    WriteHostFile(new_tree() / "Core" / "Lib.dll", library_new);
    WriteHostFile(new_tree() / "User" / "New Settings.ini", Text("new"));
  }

  fs::path old_tree() const { return host_.path() / "old"; }
  fs::path new_tree() const { return host_.path() / "new"; }
  fs::path output(const std::string& name) const { return host_.path() / name; }

  // messages_ is cleared first, so each run's messages stand alone. The new tree and the command
  // stay fixed, and more defaults to --build 391. An empty out adds no output argument, as a plan
  // needs.
  int Run(const fs::path& old_tree, const fs::path& out, const std::vector<std::string>& more = {"--build", "391"}) {
    messages_.str("");
    std::vector<std::string> arguments = {"--old", old_tree.string(), "--new", new_tree().string(),
                                          "--command", "Orvane7.exe /updated"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    if (!out.empty()) arguments.push_back(out.string());
    return tool::RunTreeCommand(arguments, messages_);
  }

  HostFolder host_;
  Bytes installed_;
  std::ostringstream messages_;
};

TEST_F(TreeCommand, TheSameTreesGiveTheSameBytesAndTheDescriptionGivesThemAgain) {
  ASSERT_EQ(Run(old_tree(), output("first")), 0) << messages_.str();
  // A trailing separator names the same folder.
  ASSERT_EQ(Run(old_tree(), output("second") / ""), 0) << messages_.str();
  std::map<std::string, Bytes> made;
  // Two runs must agree byte for byte on each of these files, so nothing written may depend on the
  // time or on the output folder's name.
  for (const char* name : {"QZUpdate.ini", "manifest.ini", "payload.bin", "package.txt", "Orvane7.blanked.exe"}) {
    made[name] = ReadHostFile(output("first") / name);
    EXPECT_FALSE(made[name].empty()) << name;
    EXPECT_TRUE(ReadHostFile(output("second") / name) == made[name]) << name << " differs between two runs";
  }

  const std::string text(made["package.txt"].begin(), made["package.txt"].end());
  // The description names files relative to the output folder, so "../new/Core/Orvane7.exe" from
  // first resolves into the new tree. Making the package again from it must give the same
  // parameter file, manifest and payload.
  const tool::PackageFiles again =
      tool::MakePackage(tool::ParseDescription(text), [this](const std::string& name) {
        return ReadHostFile(output("first") / fs::path(name));
      });
  EXPECT_EQ(Text(again.parameter_file), made["QZUpdate.ini"]);
  EXPECT_EQ(Text(again.manifest), made["manifest.ini"]);
  EXPECT_TRUE(again.payload == made["payload.bin"]);
  // CRLF line ends, the build from --build, and the command as Run passes it.
  EXPECT_EQ(again.parameter_file, "[Build]\r\nversion=391\r\n[General]\r\nCommand=Orvane7.exe /updated\r\n");
  EXPECT_NE(text.find("patch   Orvane7.exe  Orvane7.blanked.exe  ../new/Core/Orvane7.exe"), std::string::npos)
      << text;
  // The package accepts the old tree's main executable, which a later update then
  // accepts once this one has stamped the new one.
  const std::string sum = "0x" + [] {
    // Eight digits and the terminator that snprintf writes.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(fixtures::kDefaultBaseBuildSum));
    return std::string(hex);
  }();
  EXPECT_EQ(ReadHostFile(output("first") / "accepted-builds.txt"), Text(sum + "\n"));
  EXPECT_NE(text.find("\naccept " + sum + "\n"), std::string::npos) << text;
  EXPECT_EQ(again.accepted_builds, sum + "\n");
  // It leaves the new main executable, stamped: the package says so, and so does the same
  // package made again from the description (which names that file).
  ASSERT_TRUE(again.updated_build.has_value());
  EXPECT_EQ(ReadHostFile(output("first") / "updated-build.txt"), Text(*again.updated_build));
  // The stamped new executable's sum differs from the accepted old one's.
  EXPECT_NE(*again.updated_build, sum + "\n");
}

// A package made from a description says which main executable it leaves installed: the
// new file of its last entry for the main executable, with the package's build stamped.
// The fixture pads each new file to a known sum with build 390 in its record; stamped with
// 391, the record's last digit, and so the sum, grows by one.
TEST(PackageTool, SaysWhichMainExecutableItLeavesInstalled) {
  // Every fixture shares body, block, base sum and record offset; only the build number it carries
  // differs.
  const auto made = [](int build) {
    return fixtures::MakeMainExecutable({.body = Noise(4000, 7), .block_at = 500, .build_at = 3000,
                                         .build_number = build, .base_build_sum = 0x12345678});
  };
  const Files files = {{"old.exe", made(380)},
                       {"carries391.exe", made(391)},
                       {"carries390.exe", made(390)},
                       {"plain.exe", Text("MZ no marker, no block")},
                       {"readme.txt", Text("readme")}};
  struct Case {
    const char* name;
    const char* entries;
    std::optional<std::string> updated;
  };
  // Only a new main executable that the updater can sum leaves a build. A delete as the last entry
  // for the name, a file with neither marker nor block, or no entry for the main executable,
  // leaves none. The name matches in any letter case.
  const Case cases[] = {
      {"replaced by one that carries the build", "replace Orvane7.exe carries391.exe\n", "0x12345678\n"},
      {"patched into one stamped on the way", "patch ORVANE7.EXE old.exe carries390.exe\n", "0x12345679\n"},
      {"the last entry counts", "replace Orvane7.exe carries391.exe\ndelete Orvane7.exe\n", std::nullopt},
      {"a new one the updater cannot sum", "replace Orvane7.exe plain.exe\n", std::nullopt},
      {"the main executable left alone", "replace Readme.txt readme.txt\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each description gives build 391 and section Core, then the case's entries. The reader
    // serves only the fixture files and throws for any other name.
    const tool::PackageFiles package =
        tool::MakePackage(tool::ParseDescription(std::string("build 391\nsection Core\n") + c.entries),
                          [&files](const std::string& name) { return files.at(name); });
    EXPECT_EQ(package.updated_build, c.updated);
  }
}

// What a vendor gets wrong is refused before anything is written, naming the file and
// what to do; --plan decides and shows everything and writes nothing.
TEST_F(TreeCommand, VendorMistakesAreRefusedBeforeAnythingIsWritten) {
  const fs::path old_main = old_tree() / "Core" / "Orvane7.exe";
  const fs::path new_main = new_tree() / "Core" / "Orvane7.exe";
  const Bytes updated = ReadHostFile(new_main);
  Bytes unmarked = updated;
  // std::end of the literal points past its terminator, so one is taken off to search for the
  // marker characters alone.
  const auto marker = std::search(unmarked.begin(), unmarked.end(), std::begin("-##QZ7"), std::end("-##QZ7") - 1);
  ASSERT_NE(marker, unmarked.end());
  *marker = 'x';
  // A new executable still claiming 390, the old tree's own build.
  Bytes build_390 = updated;
  ASSERT_TRUE(fixtures::RestampBuild(build_390, 390));
  const struct {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> options;
    const char* expected;
  } cases[] = {
      {"new tree without the main executable", [&] { fs::remove(new_main); }, {"--build", "391"},
       "new/Core/Orvane7.exe is missing: the update would delete the main program"},
      {"new main executable without the build marker", [&] { WriteHostFile(new_main, unmarked); }, {},
       "new/Core/Orvane7.exe holds no build marker"},
      {"old tree without the main executable", [&] { fs::remove(old_main); }, {},
       "old/Core/Orvane7.exe is missing"},
      {"old main executable without its block", [&] { WriteHostFile(old_main, Text("no block")); }, {},
       "old/Core/Orvane7.exe holds no whole installation-data block"},
      {"identical trees",
       [&] {
         // The new tree is removed first, so copying the old one into its place meets no existing
         // files.
         fs::remove_all(new_tree());
         fs::copy(old_tree(), new_tree(), fs::copy_options::recursive);
       },
       {"--build", "391"},
       "the trees hold the same files: the update would change nothing"},
      {"a build not above the old one", [&] { WriteHostFile(new_main, build_390); }, {},
       "the update brings build 390, which is not above build 390 of"},
      {"a build that is not the new main executable's", [] {}, {"--build", "392"},
       "new/Core/Orvane7.exe carries build 391, but the update would stamp 392 into it"},
      {"an accepted sum that is none", [] {}, {"--accept-sum", "FBCFE935"}, "--accept-sum \"FBCFE935\" is no base-build sum"},
  };
  // Each case starts from fresh trees and applies its change. It must fail with status 1, give the
  // expected words, and leave no output folder.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    SetUp();
    test.change();
    EXPECT_EQ(Run(old_tree(), output("out"), test.options), 1);
    EXPECT_NE(messages_.str().find(test.expected), std::string::npos) << messages_.str();
    EXPECT_FALSE(fs::exists(output("out")));
    // The tree checker, which make-update builds and runs before anything else, refuses it
    // with the same words.
    std::vector<std::string> arguments = {"--old", old_tree().string(), "--new", new_tree().string()};
    arguments.insert(arguments.end(), test.options.begin(), test.options.end());
    std::string error;
    // The checker gets only the trees and the case's options: no command and no output folder.
    const auto parsed = tool::ParseTreeArguments(arguments, tool::TreeCommandForm::kCheckOnly, error);
    ASSERT_TRUE(parsed) << error;
    try {
      (void)tool::CheckTrees(*parsed, [](const std::string&) {});
      ADD_FAILURE() << "the tree checker accepted it";
    } catch (const tool::PackageError& refusal) {
      EXPECT_NE(std::string(refusal.what()).find(test.expected), std::string::npos) << refusal.what();
    }
    // Both trees go, so the next SetUp starts from nothing and no file this case removed or
    // rewrote carries over.
    fs::remove_all(old_tree());
    fs::remove_all(new_tree());
  }
}

// The guards around the trees: no output folder inside a tree, and another old tree the
// update accepts must hold every file the update patches or keeps as the old tree holds
// it (each one that does not is named; the main executable, patched, as the updater
// patches it); what the update replaces or deletes may differ. A base build is accepted
// once.
TEST_F(TreeCommand, GuardsAroundTheTreesNameWhatToChange) {
  const fs::path accepted = host_.path() / "accepted";
  // kNoOtherTree passes no --accept-from. kAnotherBuild accepts a copy of the old tree whose main
  // executable differs by one byte. kTheOldTreeAgain accepts an unchanged copy, whose base build
  // the package accepts already.
  enum Accepts { kNoOtherTree, kAnotherBuild, kTheOldTreeAgain };
  const struct {
    const char* name;
    std::function<void()> change;  // to the accepted tree, a copy of the old one
    fs::path out;
    Accepts accepts;
    bool deletes_main;  // the update deletes the main executable: it patches none
    const char* expected;  // nothing: made
  } cases[] = {
      {"an output folder inside the new tree", [] {}, new_tree() / "Core" / "update", kNoOtherTree, false,
       "update is inside the tree"},
      {"the old tree as the output folder", [] {}, old_tree(), kNoOtherTree, false, "is inside the tree"},
      {"an output folder inside an accepted tree", [] {}, accepted / "update", kAnotherBuild, true,
       "is inside the tree"},
      {"the old tree accepted again", [] {}, output("out"), kTheOldTreeAgain, false,
       "is accepted already (the old tree's, or given before): leave it out"},
      {"the main executable of another build, patched", [] {}, output("out"), kAnotherBuild, false,
       "Core\\Orvane7.exe (patched)"},
      {"a patched file that differs", [&] { WriteHostFile(accepted / "Core" / "Lib.dll", Text("other")); },
       output("out"), kAnotherBuild, true, "Core\\Lib.dll (patched)"},
      {"a kept file missing and one that differs",
       [&] {
         // One kept file missing and another changed: both are named, each with its reason.
         fs::remove(accepted / "Help" / "Kept.txt");
         WriteHostFile(accepted / "Help" / "Also Kept.txt", Text("other"));
       },
       output("out"), kAnotherBuild, true, "Help\\Also Kept.txt (kept)\n  Help\\Kept.txt (missing)"},
      {"a kept file spelt in another case",
       [&] { fs::rename(accepted / "Help" / "Kept.txt", accepted / "Help" / "KEPT.TXT"); }, output("out"),
       kAnotherBuild, true, nullptr},
      {"a deleted file that differs, a file of its own",
       [&] {
         // A file the update deletes may differ, and a file only the accepted tree holds is no
         // concern, so this case must be made.
         WriteHostFile(accepted / "User" / "Old Settings.ini", Text("other"));
         WriteHostFile(accepted / "User" / "Mine.ini", Text("mine"));
       },
       output("out"), kAnotherBuild, true, nullptr},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    SetUp();
    for (const fs::path& tree : {old_tree(), new_tree()}) {
      // Help files that are the same in both trees are kept files, which an accepted tree must
      // hold as the old one does.
      WriteHostFile(tree / "Help" / "Kept.txt", Text("kept"));
      WriteHostFile(tree / "Help" / "Also Kept.txt", Text("also kept"));
    }
    // The accepted tree starts as a full copy of the old one, Help files included, before the
    // case's change.
    fs::copy(old_tree(), accepted, fs::copy_options::recursive);
    // Another build: a byte outside the installation-data block differs.
    Bytes other_build = installed_;
    other_build.back() ^= 1;
    if (test.accepts == kAnotherBuild) WriteHostFile(accepted / "Core" / "Orvane7.exe", other_build);
    test.change();
    std::vector<std::string> options = {"--build", "391"};
    if (test.accepts != kNoOtherTree) options.insert(options.end(), {"--accept-from", accepted.string()});
    // With the main executable gone from the new tree and --delete-main-executable given, the
    // update patches no main executable. An accepted tree of another build then passes that check.
    if (test.deletes_main) {
      fs::remove(new_tree() / "Core" / "Orvane7.exe");
      options.push_back("--delete-main-executable");
    }
    // A null expected means the package must be made with status 0; otherwise status 1, the words,
    // and no package.txt.
    EXPECT_EQ(Run(old_tree(), test.out, options), test.expected ? 1 : 0) << messages_.str();
    if (test.expected) {
      EXPECT_NE(messages_.str().find(test.expected), std::string::npos) << messages_.str();
      EXPECT_FALSE(fs::exists(test.out / "package.txt"));
    }
    // Everything is removed, so SetUp and the copy into accepted start each case from nothing.
    for (const fs::path& folder : {old_tree(), new_tree(), accepted, output("out")}) fs::remove_all(folder);
  }
}

TEST_F(TreeCommand, APlanDecidesEverythingAndWritesNothing) {
  // With the main executable removed, the changes are: settings and main executable deleted (2),
  // new settings added (1), Lib.dll patched (1).
  fs::remove(new_tree() / "Core" / "Orvane7.exe");
  EXPECT_EQ(Run(old_tree(), {}, {"--build", "391", "--delete-main-executable", "--accept-sum", "0xfbcf929c", "--plan"}), 0)
      << messages_.str();
  EXPECT_NE(messages_.str().find("Core\\Orvane7.exe: deleted"), std::string::npos) << messages_.str();
  // The sum given in lower case is listed in upper case after 0x, after the first sum.
  EXPECT_NE(messages_.str().find("accepts 0xFBCFE935 0xFBCF929C"), std::string::npos) << messages_.str();
  EXPECT_NE(messages_.str().find("changes: 1 added, 2 deleted, 1 patched, 0 replaced"), std::string::npos)
      << messages_.str();
  EXPECT_NE(messages_.str().find("plan only: nothing written"), std::string::npos) << messages_.str();
  EXPECT_NE(messages_.str().find("the whole new tree compressed: "), std::string::npos) << messages_.str();
  // Only the two trees remain in the host folder: the plan wrote no output folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(host_.path()), fs::directory_iterator()), 2);
}

// The report (--report FILE) names the builds, the sums and every change with the record
// chosen for it, the smaller of the two weighed; a plan reports the same.
TEST_F(TreeCommand, TheReportNamesEveryChangeAsChosen) {
  const fs::path report = host_.path() / "report.tsv";
  ASSERT_EQ(Run(old_tree(), output("out"), {"--report", report.string()}), 0) << messages_.str();
  const Bytes written = ReadHostFile(report);
  const std::string text(written.begin(), written.end());
  // Lines are grouped by their first tab-separated field, the record kind; each kind keeps its
  // lines in order.
  std::map<std::string, std::vector<std::vector<std::string>>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    ASSERT_FALSE(fields.empty()) << text;
    lines[fields[0]].push_back(fields);
  }
  ASSERT_EQ(lines["old-build"].size(), 1u) << text;
  EXPECT_EQ(lines["old-build"][0].at(1), "390");
  EXPECT_EQ(lines["new-build"][0].at(1), "391");
  ASSERT_EQ(lines["accepts"].size(), 1u) << text;
  EXPECT_EQ(lines["leaves"].size(), 1u) << text;
  // The payload line gives the size of the payload.bin actually written.
  EXPECT_EQ(lines["payload"][0].at(1), std::to_string(ReadHostFile(output("out") / "payload.bin").size()));

  std::map<std::string, std::vector<std::string>> files;
  for (const auto& fields : lines["file"]) {
    // A file line has eight fields: kind, section, name, action, source, stored size, patch size
    // and replacement size.
    ASSERT_EQ(fields.size(), 8u) << text;
    files[fields[1] + "\\" + fields[2]] = fields;
  }
  ASSERT_EQ(files.size(), 4u) << text;
  const struct {
    const char* file;
    const char* action;
    fs::path source;
  } expected[] = {
      {"Core\\Orvane7.exe", "patched", new_tree() / "Core" / "Orvane7.exe"},
      {"Core\\Lib.dll", "patched", new_tree() / "Core" / "Lib.dll"},
      {"User\\New Settings.ini", "added", new_tree() / "User" / "New Settings.ini"},
      {"User\\Old Settings.ini", "deleted", old_tree() / "User" / "Old Settings.ini"},
  };
  for (const auto& file : expected) {
    SCOPED_TRACE(file.file);
    const std::vector<std::string>& fields = files[file.file];
    ASSERT_EQ(fields.size(), 8u);
    EXPECT_EQ(fields[3], file.action);
    // fs::equivalent compares the files themselves, so the report's path may be spelt differently
    // from the test's.
    EXPECT_TRUE(fs::equivalent(fields[4], file.source)) << fields[4];
    const std::string& stored = fields[5];
    // A patched file stores its patch, which must be smaller than the replacement. An added file
    // has no patch size and stores the replacement. A deleted one stores nothing.
    if (fields[3] == "patched") {
      EXPECT_EQ(stored, fields[6]);
      EXPECT_LT(std::stoull(fields[6]), std::stoull(fields[7]));
    } else if (fields[3] == "added") {
      EXPECT_EQ(fields[6], "-");
      EXPECT_EQ(stored, fields[7]);
    } else {
      EXPECT_EQ(stored, "0");
      EXPECT_EQ(fields[6], "-");
      EXPECT_EQ(fields[7], "-");
    }
  }

  // A plan writes the same report, and nothing else.
  const fs::path planned = host_.path() / "planned.tsv";
  ASSERT_EQ(Run(old_tree(), {}, {"--report", planned.string(), "--plan"}), 0) << messages_.str();
  // The plan's report equals the made package's byte for byte, payload size included, though
  // nothing else is written.
  EXPECT_TRUE(ReadHostFile(planned) == written);
}

// A refusal writes nothing: no output folder, no partial one; an output folder that holds
// anything but a package's files is left alone.
TEST_F(TreeCommand, ARefusalWritesNothing) {
  // An old tree that does not exist is refused at once.
  EXPECT_EQ(Run(output("no such tree"), output("out")), 1);
  EXPECT_NE(messages_.str().find("is missing or is no folder"), std::string::npos) << messages_.str();

  // Help is a section folder the old tree lacks, so the comparison refuses the new file.
  WriteHostFile(new_tree() / "Help" / "Orvane.txt", Text("help"));
  EXPECT_EQ(Run(old_tree(), output("out")), 1);
  EXPECT_NE(messages_.str().find("Help\\Orvane.txt is new in a folder that the old tree lacks"), std::string::npos)
      << messages_.str();
  EXPECT_FALSE(fs::exists(output("out")));
  // The refusal leaves neither the output folder nor a .partial folder beside it.
  EXPECT_FALSE(fs::exists(output("out.partial")));
  fs::remove_all(new_tree() / "Help");

  // An output folder holding a foreign file is refused and left with just that file.
  WriteHostFile(output("out") / "notes.txt", Text("mine"));
  EXPECT_EQ(Run(old_tree(), output("out")), 1);
  EXPECT_NE(messages_.str().find("holds notes.txt"), std::string::npos) << messages_.str();
  EXPECT_EQ(fs::directory_iterator(output("out"))->path().filename(), "notes.txt");
  EXPECT_EQ(std::distance(fs::directory_iterator(output("out")), fs::directory_iterator()), 1);
}

// A link anywhere in a tree is refused and named, never followed: to a file outside the
// tree, or as a section's folder.
TEST_F(TreeCommand, ALinkInATreeIsRefusedNamingIt) {
  // A file outside both trees: the first link points to it, and the second points to its folder.
  WriteHostFile(host_.path() / "outside" / "secret.txt", Text("secret"));
  const struct {
    fs::path link;
    fs::path target;
  } links[] = {{new_tree() / "Core" / "Linked.txt", host_.path() / "outside" / "secret.txt"},
               {old_tree() / "Tools", host_.path() / "outside"}};
  for (const auto& [link, target] : links) {
    std::error_code error;
    // The non-throwing overload lets a platform without links skip the test instead of failing it.
    fs::create_symlink(target, link, error);
    if (error == std::errc::function_not_supported) {
      GTEST_SKIP() << "this build's std::filesystem makes no links (mingw-w64)";
    }
    ASSERT_FALSE(error) << "cannot make the link " << link << ": " << error.message();
    EXPECT_EQ(Run(old_tree(), output("out")), 1);
    // The message names the link's own path, not its target.
    EXPECT_NE(messages_.str().find(link.string() + " is a symbolic link"), std::string::npos) << messages_.str();
    EXPECT_FALSE(fs::exists(output("out")));
    // Removing a link leaves its target. Each run meets exactly one link.
    fs::remove(link);
  }
}

}  // namespace
}  // namespace qz::test
