// The manifest walk over a small installation: every action, the numbering across
// sections, failed entries, and the main executable's special handling.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "apply/manifest_walk.h"
#include "common/messages.h"
#include "format/installation_data_block.h"
#include "installation_fixture.h"
#include "patch_writer.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/scoped_file.h"
#include "recording_ui.h"
#include "run/backup_folder.h"
#include "szdd_encoder.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;
using patch::MakeDeltaPatch;

Bytes Stamped391(Bytes bytes, std::size_t build_at) {
  const std::string digits = "00391";
  std::copy(digits.begin(), digits.end(), bytes.begin() + static_cast<std::ptrdiff_t>(build_at + 20));
  return bytes;
}

Bytes WithBlankBlock(Bytes bytes, std::size_t block_at) {
  std::copy(BlankTemplate().begin(), BlankTemplate().end(),
            bytes.begin() + static_cast<std::ptrdiff_t>(block_at));
  return bytes;
}

constexpr std::size_t kExeSize = 70000;
constexpr std::size_t kBlockAt = 1000;
constexpr std::size_t kBuildAt = 50000;

TEST(ManifestWalk, AppliesEveryActionSectionBySection) {
  Installation inst;
  const Bytes exe = MainExecutable(kExeSize, kBlockAt, kBuildAt);
  WriteBytes(inst.App("Orvane7.exe"), exe);
  const Bytes old_lib = ToBytes("library, first edition: ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  const Bytes new_lib = ToBytes("library, second edition: ABCDEFGHIJKLMNOPQRSTUVWXYZ!");
  WriteBytes(inst.App("Lib.dll"), old_lib);
  WriteText(inst.App("Old.dll"), "going");
  ASSERT_TRUE(pf::SetAttributesReadOnly(inst.App("Old.dll")));
  WriteText(inst.folders().tools + "\\Tool.flt", "tool v1");
  ASSERT_EQ(pf::CreateFolder(inst.folders().user + "\\Settings"), 0u);
  WriteText(inst.folders().user + "\\Settings\\user.ini", "[user]\r\nv=1\r\n");
  ASSERT_TRUE(pf::SetAttributesReadOnly(inst.folders().user + "\\Settings\\user.ini"));

  inst.WriteChunk("temp2.cab", MakeDeltaPatch(old_lib, new_lib));
  inst.WriteChunk("temp3.cab", ToBytes("brand new"));
  inst.WriteChunk("temp4.cab", ToBytes("tool v2"));
  inst.WriteChunk("temp5.cab", ToBytes("[user]\r\nv=2\r\n"));
  inst.WriteChunk("temp6.cab", ToBytes("lesson two"));
  inst.WriteChunk("temp7.cab", ToBytes("never used"));
  inst.WriteManifest(
      "[Core]\nFile1CAB=temp2.cab\nFile1Dest=Lib.dll\nFile1Flag=1\n"
      "File2Dest=Old.dll\nFile2Flag=3\n"
      "File3CAB=temp3.cab\nFile3Dest=New.txt\nFile3Flag=2\nNumFiles=3\n"
      "[Tools]\nFile4CAB=temp4.cab\nFile4Dest=Tool.flt\nFile4Flag=4\nNumFiles=1\n"
      "[User]\nFile5CAB=temp5.cab\nFile5Dest=Settings\\user.ini\nFile5Flag=2\nNumFiles=1\n"
      "[Template]\nNumFiles=0\n"
      "[Color Profiles]\nFile6CAB=temp7.cab\nFile6Dest=Lesson.txt\nFile6Flag=2\nNumFiles=1\n"
      "[Tutorial]\nFile6CAB=temp6.cab\nFile6Dest=Lesson.txt\nFile6Flag=4\nNumFiles=1\n"
      "[General]\nTotalFiles=6\n");

  EXPECT_EQ(inst.Walk(), UpdateResult::kComplete);

  EXPECT_EQ(ReadBytes(inst.App("Lib.dll")), new_lib);
  EXPECT_FALSE(pf::PathExists(inst.App("Old.dll")));
  EXPECT_EQ(ReadText(inst.App("New.txt")), "brand new");
  EXPECT_EQ(ReadText(inst.folders().tools + "\\Tool.flt"), "tool v2");
  EXPECT_EQ(ReadText(inst.folders().user + "\\Settings\\user.ini"), "[user]\r\nv=2\r\n");
  EXPECT_EQ(ReadText(inst.folders().tutorial + "\\Lesson.txt"), "lesson two");
  EXPECT_EQ(ReadBytes(inst.App("Orvane7.exe")), Stamped391(exe, kBuildAt));
  // Consumed chunks are gone; the one of the section that is never walked stays.
  for (const char* chunk : {"temp2.cab", "temp2.cab_", "temp3.cab", "temp4.cab", "temp5.cab", "temp6.cab"}) {
    EXPECT_FALSE(pf::PathExists(inst.Work(chunk))) << chunk;
  }
  EXPECT_TRUE(pf::PathExists(inst.Work("temp7.cab")));
  EXPECT_FALSE(pf::PathExists(inst.App("Lib.dllTemp")));
  EXPECT_FALSE(pf::PathExists(inst.App("Lib.dll~pch")));
  // The originals kept until the update completed are gone, read-only ones too.
  for (const std::string& original : {inst.App("Lib.dll~old"), inst.App("Old.dll~old"),
                                      inst.folders().user + "\\Settings\\user.ini~old"}) {
    EXPECT_FALSE(pf::PathExists(original)) << original;
  }
  EXPECT_EQ(inst.run.progress.current_entry.get(), 7);
  EXPECT_TRUE(RecordingUi::Shown().empty());
  // Backups were off: the backup folder stays empty.
  EXPECT_FALSE(pf::PathExists(inst.Backup("Log.txt")));
}

// One entry in every walked section, each section's folder apart from the others': a
// section mapped to another folder, or two rows of the section table swapped, puts a file
// where it does not belong. The walk's order is the numbering: entry k belongs to the
// k-th section walked.
TEST(ManifestWalk, TakesEverySectionToItsOwnFolderInItsOrder) {
  Installation inst;
  struct SectionFolder {
    const char* section;
    std::string UpdateFolders::*folder;
  };
  const SectionFolder walked[] = {
      {"Core", &UpdateFolders::application},     {"Tools", &UpdateFolders::tools},
      {"User", &UpdateFolders::user},            {"Template", &UpdateFolders::template_folder},
      {"Help", &UpdateFolders::help},            {"Filters", &UpdateFolders::filters},
      {"Dict", &UpdateFolders::dictionaries},    {"Extras", &UpdateFolders::extras},
      {"Color Inks", &UpdateFolders::color_inks}, {"Tutorial", &UpdateFolders::tutorial},
      {"Wizards", &UpdateFolders::wizards},
  };
  std::string manifest;
  int number = 1;
  for (const SectionFolder& s : walked) {
    std::string& folder = inst.run.folders.*s.folder;
    folder = inst.root / (std::string("folder of ") + s.section);
    ASSERT_EQ(pf::CreateFolder(folder), 0u);
    const std::string n = std::to_string(number);
    inst.WriteChunk("temp" + std::to_string(number + 1) + ".cab", ToBytes(s.section));
    manifest += std::string("[") + s.section + "]\nFile" + n + "CAB=temp" +
                std::to_string(number + 1) + ".cab\nFile" + n + "Dest=Entry.txt\nFile" + n +
                "Flag=2\nNumFiles=1\n";
    ++number;
  }
  // "Color Profiles" has a folder but is never walked.
  inst.run.folders.color_profiles = inst.root / "folder of Color Profiles";
  ASSERT_EQ(pf::CreateFolder(inst.run.folders.color_profiles), 0u);
  inst.WriteChunk("temp99.cab", ToBytes("Color Profiles"));
  manifest += "[Color Profiles]\nFile1CAB=temp99.cab\nFile1Dest=Entry.txt\nFile1Flag=2\nNumFiles=1\n";
  inst.WriteManifest(manifest);

  EXPECT_EQ(inst.Walk(), UpdateResult::kComplete);

  for (const SectionFolder& s : walked) {
    EXPECT_EQ(ReadText(inst.run.folders.*s.folder + "\\Entry.txt"), s.section) << s.section;
  }
  EXPECT_FALSE(pf::PathExists(inst.run.folders.color_profiles + "\\Entry.txt"));
  EXPECT_EQ(inst.run.progress.current_entry.get(), number);
}

TEST(ManifestWalk, BacksUpAndLogsEveryChangedFile) {
  Installation inst;
  inst.run.flags.backup_enabled = true;
  ASSERT_EQ(pf::CreateFolder(inst.folders().filters + "\\Sub"), 0u);
  ASSERT_EQ(pf::CreateFolder(inst.App("ZadIri")), 0u);
  WriteText(inst.App("Readme.txt"), "old readme");
  WriteText(inst.App("Old.dll"), "old dll");
  WriteText(inst.App("ZadIri\\ALIAS.TXT"), "old alias");
  WriteText(inst.folders().filters + "\\Sub\\F.flt", "old filter");
  WriteText(inst.Backup("Log.txt"), "Build:390\r\n");
  inst.WriteChunk("temp2.cab", ToBytes("new readme"));
  inst.WriteChunk("temp3.cab", ToBytes("new file"));
  inst.WriteChunk("temp4.cab", ToBytes("new alias"));
  inst.WriteChunk("temp5.cab", ToBytes("new filter"));
  inst.WriteManifest(
      "[Core]\nFile1CAB=temp2.cab\nFile1Dest=Readme.txt\nFile1Flag=4\n"
      "File2Dest=Old.dll\nFile2Flag=3\n"
      "File3CAB=temp3.cab\nFile3Dest=Added.txt\nFile3Flag=4\n"
      "File4CAB=temp4.cab\nFile4Dest=ZadIri\\ALIAS.TXT\nFile4Flag=4\nNumFiles=4\n"
      "[Filters]\nFile5CAB=temp5.cab\nFile5Dest=\\Sub\\F.flt\nFile5Flag=4\nNumFiles=1\n");

  EXPECT_EQ(inst.Walk(), UpdateResult::kComplete);

  const std::string log = ReadText(inst.Backup("Log.txt"));
  const std::string stamp = R"( on \d\d/\d\d/\d\d \d\d:\d\d:\d\d\r\n)";
  const std::regex expected("Build:390\\r\\n"
                            "File:Readme\\.txt" + stamp +
                            "File:Old\\.dll" + stamp +
                            "File:Added\\.txt" + stamp +
                            R"(File:ZadIri\\ALIAS\.TXT)" + stamp +
                            R"(File:\\Sub\\F\.flt)" + stamp);
  EXPECT_TRUE(std::regex_match(log, expected)) << log;
  EXPECT_EQ(ReadText(inst.Backup("Readme.txt")), "old readme");
  EXPECT_EQ(ReadText(inst.Backup("Old.dll")), "old dll");
  EXPECT_EQ(ReadText(inst.Backup("ALIAS.TXT")), "old alias");  // first folder level dropped
  EXPECT_FALSE(pf::PathExists(inst.Backup("Added.txt")));      // nothing to copy yet
  // "\Sub\F.flt" loses only its leading separator: "Sub" is made in the backup folder, so
  // that the original has its backup.
  EXPECT_EQ(ReadText(inst.Backup("Sub\\F.flt")), "old filter");
  EXPECT_EQ(ReadText(inst.folders().filters + "\\\\Sub\\F.flt"), "new filter");
  // Every copy, and the folder made for one, is listed for the next backed-up run.
  EXPECT_EQ(ReadText(inst.Backup("QZBackup.lst")),
            "Readme.txt\r\nOld.dll\r\nALIAS.TXT\r\nSub\\\r\nSub\\F.flt\r\n");
}

namespace {

// Every file and folder under `folder` (ending in "\"), by its name relative to it: a
// file with its bytes, a folder as its name with a closing "\" and no bytes.
void ListTree(const std::string& folder, const std::string& prefix, std::map<std::string, std::string>& tree) {
  for (const pf::FolderEntry& entry : pf::ListFolder(folder + "*.*")) {
    if (entry.name == "." || entry.name == "..") continue;
    if (entry.is_directory) {
      tree[prefix + entry.name + "\\"] = "";
      ListTree(folder + entry.name + "\\", prefix + entry.name + "\\", tree);
    } else {
      tree[prefix + entry.name] = ReadText(folder + entry.name);
    }
  }
}

std::map<std::string, std::string> BackupTree(const Installation& inst) {
  std::map<std::string, std::string> tree;
  ListTree(inst.folders().backup, "", tree);
  return tree;
}

// The update log with every date and time as "<time>".
std::string LogWithoutTimes(const std::string& log) {
  static const std::regex stamp(R"( on \d\d/\d\d/\d\d \d\d:\d\d:\d\d)");
  return std::regex_replace(log, stamp, " on <time>");
}

}  // namespace

// No backup copy takes the place of another, of the update log or of the backup list:
// the first copy of a name goes where it always went, and a later one whose name is taken
// (or that would need a folder where a copy is a file, or the reverse) goes into a folder
// named after its section, which its log line names. A destination backed up once is not
// copied again. Every original is in the backups, and the next backed-up run's preparation
// removes every copy and folder the walk made, leaving the log alone.
TEST(ManifestWalk, NoBackupCopyTakesThePlaceOfAnotherTheLogOrTheList) {
  struct File {
    const char* path;  // relative to the application folder
    const char* text;
    bool read_only = false;
  };
  struct Case {
    const char* what;
    std::vector<File> installed;
    const char* manifest;  // every entry a delete, or a replace from a chunk "newN.cab"
    std::vector<std::pair<std::string, std::string>> backups;  // every file of the backup folder
    const char* log;       // the lines after "Build:390", times as "<time>"
    bool help_is_application = false;  // the Help section's folder is the application folder
    const char* planted = nullptr;     // a file there before the walk, not the updater's
  };
  const Case cases[] = {
      {"the same name in two sections",
       {{"Readme.txt", "core readme"}, {"Tools\\Readme.txt", "tools readme", true}},
       "[Core]\nFile1Dest=Readme.txt\nFile1Flag=2\nFile1CAB=new1.cab\nNumFiles=1\n"
       "[Tools]\nFile2Dest=readme.TXT\nFile2Flag=3\nNumFiles=1\n",
       {{"Readme.txt", "core readme"}, {"Tools\\", ""}, {"Tools\\readme.TXT", "tools readme"}},
       "File:Readme.txt on <time>\r\nFile:readme.TXT on <time> as Tools\\readme.TXT\r\n"},
      {"one last name in two folders, a third from a leading backslash",
       {{"A\\x.txt", "a"}, {"B\\X.TXT", "b", true}, {"Filters\\Sub\\x.txt", "filter sub"},
        {"Filters\\Sub\\Sub\\x.txt", "filter sub sub"}},
       "[Core]\nFile1Dest=A\\x.txt\nFile1Flag=2\nFile1CAB=new1.cab\n"
       "File2Dest=B\\X.TXT\nFile2Flag=4\nFile2CAB=new2.cab\nNumFiles=2\n"
       "[Filters]\nFile3Dest=\\Sub\\x.txt\nFile3Flag=3\nFile4Dest=Sub\\Sub\\x.txt\nFile4Flag=3\nNumFiles=2\n",
       {{"x.txt", "a"}, {"Core\\", ""}, {"Core\\B\\", ""}, {"Core\\B\\X.TXT", "b"},
        {"Sub\\", ""}, {"Sub\\x.txt", "filter sub"},
        {"Filters\\", ""}, {"Filters\\Sub\\", ""}, {"Filters\\Sub\\Sub\\", ""}, {"Filters\\Sub\\Sub\\x.txt", "filter sub sub"}},
       "File:A\\x.txt on <time>\r\nFile:B\\X.TXT on <time> as Core\\B\\X.TXT\r\n"
       "File:\\Sub\\x.txt on <time>\r\nFile:Sub\\Sub\\x.txt on <time> as Filters\\Sub\\Sub\\x.txt\r\n"},
      {"the update log's name",
       {{"Log.txt", "app log"}, {"Filters\\Docs\\LOG.TXT", "filter log", true}},
       "[Core]\nFile1Dest=Log.txt\nFile1Flag=2\nFile1CAB=new1.cab\nNumFiles=1\n"
       "[Filters]\nFile2Dest=Docs\\LOG.TXT\nFile2Flag=3\nNumFiles=1\n",
       {{"Core\\", ""}, {"Core\\Log.txt", "app log"},
        {"Filters\\", ""}, {"Filters\\Docs\\", ""}, {"Filters\\Docs\\LOG.TXT", "filter log"}},
       "File:Log.txt on <time> as Core\\Log.txt\r\nFile:Docs\\LOG.TXT on <time> as Filters\\Docs\\LOG.TXT\r\n"},
      {"the backup list's name, and the list goes on after it",
       {{"Old\\qzbackup.LST", "app list"}, {"Later.txt", "later"}},
       "[Core]\nFile1Dest=Old\\qzbackup.LST\nFile1Flag=3\nFile2Dest=Later.txt\nFile2Flag=3\nNumFiles=2\n",
       {{"Core\\", ""}, {"Core\\Old\\", ""}, {"Core\\Old\\qzbackup.LST", "app list"}, {"Later.txt", "later"}},
       "File:Old\\qzbackup.LST on <time> as Core\\Old\\qzbackup.LST\r\nFile:Later.txt on <time>\r\n"},
      {"a Dest named twice, and a file reached from two sections",
       {{"Twice.txt", "twice"}, {"Shared.txt", "shared"}},
       "[Core]\nFile1Dest=Twice.txt\nFile1Flag=2\nFile1CAB=new1.cab\nFile2Dest=TWICE.txt\nFile2Flag=2\n"
       "File2CAB=new2.cab\nFile3Dest=Shared.txt\nFile3Flag=2\nFile3CAB=new3.cab\nNumFiles=3\n"
       "[Help]\nFile4Dest=\\shared.txt\nFile4Flag=3\nNumFiles=1\n",
       {{"Twice.txt", "twice"}, {"Shared.txt", "shared"}},
       "File:Twice.txt on <time>\r\nFile:TWICE.txt on <time>\r\nFile:Shared.txt on <time>\r\n"
       "File:\\shared.txt on <time>\r\n",
       /*help_is_application=*/true},
      {"a diverted copy of a destination named twice keeps its name in both lines",
       {{"A\\x.txt", "a"}, {"B\\x.txt", "b"}},
       "[Core]\nFile1Dest=A\\x.txt\nFile1Flag=3\nFile2Dest=B\\x.txt\nFile2Flag=2\nFile2CAB=new1.cab\n"
       "File3Dest=b\\x.txt\nFile3Flag=3\nNumFiles=3\n",
       {{"x.txt", "a"}, {"Core\\", ""}, {"Core\\B\\", ""}, {"Core\\B\\x.txt", "b"}},
       "File:A\\x.txt on <time>\r\nFile:B\\x.txt on <time> as Core\\B\\x.txt\r\n"
       "File:b\\x.txt on <time> as Core\\B\\x.txt\r\n"},
      {"a copy's folder where a copy is a file, and the reverse",
       {{"A\\Sub", "file sub"}, {"B\\Sub\\x.txt", "b"}, {"C\\Dir\\y.txt", "c"}, {"D\\dir", "file dir"}},
       "[Core]\nFile1Dest=A\\Sub\nFile1Flag=3\nFile2Dest=B\\Sub\\x.txt\nFile2Flag=3\n"
       "File3Dest=C\\Dir\\y.txt\nFile3Flag=3\nFile4Dest=D\\dir\nFile4Flag=3\nNumFiles=4\n",
       {{"Sub", "file sub"}, {"Core\\", ""}, {"Core\\B\\", ""}, {"Core\\B\\Sub\\", ""}, {"Core\\B\\Sub\\x.txt", "b"},
        {"Dir\\", ""}, {"Dir\\y.txt", "c"}, {"Core\\D\\", ""}, {"Core\\D\\dir", "file dir"}},
       "File:A\\Sub on <time>\r\nFile:B\\Sub\\x.txt on <time> as Core\\B\\Sub\\x.txt\r\n"
       "File:C\\Dir\\y.txt on <time>\r\nFile:D\\dir on <time> as Core\\D\\dir\r\n"},
      {"the section's folder taken by a copy, and by a file not the updater's",
       {{"P\\Core\\A\\x.txt", "p"}, {"x.txt", "x"}, {"A\\x.txt", "a"}, {"Tools\\x.txt", "tools"}},
       "[Core]\nFile1Dest=P\\Core\\A\\x.txt\nFile1Flag=3\nFile2Dest=x.txt\nFile2Flag=3\n"
       "File3Dest=A\\x.txt\nFile3Flag=3\nNumFiles=3\n[Tools]\nFile4Dest=x.txt\nFile4Flag=3\nNumFiles=1\n",
       {{"Core\\", ""}, {"Core\\A\\", ""}, {"Core\\A\\x.txt", "p"}, {"x.txt", "x"},
        {"Core 2\\", ""}, {"Core 2\\A\\", ""}, {"Core 2\\A\\x.txt", "a"},
        {"Tools", "planted"}, {"Tools 2\\", ""}, {"Tools 2\\x.txt", "tools"}},
       "File:P\\Core\\A\\x.txt on <time>\r\nFile:x.txt on <time>\r\n"
       "File:A\\x.txt on <time> as Core 2\\A\\x.txt\r\nFile:x.txt on <time> as Tools 2\\x.txt\r\n",
       false, "Tools"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation inst;
    inst.run.flags.backup_enabled = true;
    if (c.help_is_application) inst.run.folders.help = inst.folders().application;
    for (const File& file : c.installed) {
      const std::string path = inst.App(file.path);
      for (std::size_t separator = path.find('\\', inst.folders().application.size() + 1);
           separator != std::string::npos; separator = path.find('\\', separator + 1)) {
        static_cast<void>(pf::CreateFolder(path.substr(0, separator)));  // it may be there already
      }
      WriteText(path, file.text);
      if (file.read_only) {
        ASSERT_TRUE(pf::SetAttributesReadOnly(path));
      }
    }
    for (int chunk = 1; chunk <= 3; ++chunk) {
      inst.WriteChunk("new" + std::to_string(chunk) + ".cab", ToBytes("new"));
    }
    WriteText(inst.Backup("Log.txt"), "Build:390\r\n");
    if (c.planted != nullptr) WriteText(inst.Backup(c.planted), "planted");
    inst.WriteManifest(c.manifest);

    ASSERT_EQ(inst.Walk(), UpdateResult::kComplete);

    const std::string log = ReadText(inst.Backup("Log.txt"));
    EXPECT_EQ(LogWithoutTimes(log), "Build:390\r\n" + std::string(c.log));
    std::map<std::string, std::string> expected(c.backups.begin(), c.backups.end());
    expected["Log.txt"] = log;
    std::map<std::string, std::string> found = BackupTree(inst);
    ASSERT_EQ(found.erase("QZBackup.lst"), 1u);
    EXPECT_EQ(found, expected);

    // The next backed-up run removes whatever the walk made, whatever its attributes, and
    // as before every other plain file: only the log stays.
    PrepareBackupFolder(inst.run);
    pf::ScopedFile held(inst.run.backup_folder);
    EXPECT_TRUE(inst.run.flags.backup_enabled);
    EXPECT_EQ(BackupTree(inst), (std::map<std::string, std::string>{{"Log.txt", log}}));
  }
}

TEST(ManifestWalk, SkippedSectionsKeepTheirEntryNumbers) {
  Installation inst;
  inst.run.folders.tools.clear();  // no Tools folder: its entries must not land at the root
  inst.run.folders.user.clear();
  inst.WriteChunk("temp2.cab", ToBytes("core"));
  inst.WriteChunk("temp3.cab", ToBytes("tools"));
  inst.WriteChunk("temp4.cab", ToBytes("user a"));
  inst.WriteChunk("temp5.cab", ToBytes("user b"));
  inst.WriteChunk("temp6.cab", ToBytes("help"));
  inst.WriteManifest(
      "[Core]\nFile1CAB=temp2.cab\nFile1Dest=Core.txt\nFile1Flag=4\nNumFiles=1\n"
      "[Tools]\nFile2CAB=temp3.cab\nFile2Dest=Tool.txt\nFile2Flag=4\nNumFiles=1\n"
      "[User]\nFile3CAB=temp4.cab\nFile3Dest=a.txt\nFile3Flag=4\n"
      "File4CAB=temp5.cab\nFile4Dest=b.txt\nFile4Flag=4\nNumFiles=2\n"
      "[Template]\nNumFiles=-5\n"
      "[Help]\nFile5CAB=temp6.cab\nFile5Dest=Help.txt\nFile5Flag=4\nNumFiles=1\n");

  EXPECT_EQ(inst.Walk(), UpdateResult::kComplete);

  EXPECT_EQ(ReadText(inst.App("Core.txt")), "core");
  EXPECT_EQ(ReadText(inst.folders().help + "\\Help.txt"), "help");
  EXPECT_EQ(inst.run.progress.current_entry.get(), 6);
  for (const char* chunk : {"temp3.cab", "temp4.cab", "temp5.cab"}) {
    EXPECT_TRUE(pf::PathExists(inst.Work(chunk))) << chunk << " was used";
  }
}

TEST(ManifestWalk, EntriesWithoutAnActionOnlyUseUpTheirNumber) {
  Installation inst;
  WriteText(inst.App("Keep.txt"), "kept");
  inst.WriteChunk("temp2.cab", ToBytes("x"));
  // Missing flag, 0, negative, 5 and above: nothing happens, and nothing failed.
  inst.WriteManifest(
      "[Core]\nFile2CAB=temp2.cab\nFile2Dest=Keep.txt\nFile2Flag=0\n"
      "File3CAB=temp2.cab\nFile3Dest=Keep.txt\nFile3Flag=-1\n"
      "File4CAB=temp2.cab\nFile4Dest=Keep.txt\nFile4Flag=5\n"
      "File5CAB=temp2.cab\nFile5Dest=Keep.txt\nFile5Flag=77\nNumFiles=5\n");
  const std::uint64_t reglog = RegLogSize();

  EXPECT_EQ(inst.Walk(), UpdateResult::kComplete);

  EXPECT_EQ(ReadText(inst.App("Keep.txt")), "kept");
  EXPECT_TRUE(pf::PathExists(inst.Work("temp2.cab")));
  EXPECT_EQ(inst.run.progress.current_entry.get(), 6);
  EXPECT_EQ(RegLogSince(reglog), "");
}

// The walk tries every entry and records every failure, and then undoes every change:
// the installation is as it was, the main executable unstamped, and nothing of the update
// is left beside the files.
// The staged chunk is held while it is expanded; its header's length is still read, so a
// chunk that yields fewer bytes than it declares fails its entry.
TEST(ManifestWalk, AChunkShortOfItsDeclaredLengthFailsItsEntry) {
  Installation inst;
  WriteText(inst.App("Keep.txt"), "old keep");
  Bytes overstated = szdd::EncodeSzdd(ToBytes("new keep"));
  overstated[10] += 1;  // the header declares one byte more than the data holds
  inst.WriteChunkBytes("temp2.cab", overstated);
  inst.WriteManifest("[Core]\nFile1CAB=temp2.cab\nFile1Dest=Keep.txt\nFile1Flag=2\nNumFiles=1\n");
  EXPECT_EQ(inst.Walk(), UpdateResult::kWalkIncomplete);
  EXPECT_EQ(ReadText(inst.App("Keep.txt")), "old keep");
}

TEST(ManifestWalk, FailedEntriesAreRecordedAndEveryChangeIsUndone) {
  Installation inst;
  const std::string app = inst.folders().application;
  const Bytes exe = MainExecutable(1000, 0, 500);
  WriteBytes(inst.App("Orvane7.exe"), exe);
  WriteText(inst.App("First.txt"), "old first");
  ASSERT_TRUE(pf::SetAttributesReadOnly(inst.App("First.txt")));
  WriteText(inst.App("Gone.txt"), "old gone");
  WriteText(inst.App("Unreadable.dat"), "old data");
  WriteText(inst.App("Held.dll"), "held");
  WriteText(inst.App("Patched.dll"), "patch me");
  WriteText(inst.App("Last.txt"), "old last");
  inst.WriteChunk("temp2.cab", ToBytes("lost"));
  // temp3.cab is missing: the chunk cannot be opened.
  Bytes bad_patch = MakeDeltaPatch(ToBytes("patch me"), ToBytes("patched!"));
  bad_patch.back() ^= 0x55;  // the trailer no longer matches
  inst.WriteChunk("temp4.cab", bad_patch);
  inst.WriteChunk("temp5.cab", ToBytes("no dest"));
  inst.WriteChunk("temp6.cab", ToBytes("new last"));
  inst.WriteChunk("temp7.cab", ToBytes("new first"));
  inst.WriteChunk("temp8.cab", ToBytes("added"));
  inst.WriteManifest(
      "[Core]\nFile1CAB=temp2.cab\nFile1Dest=Missing\\x.dll\nFile1Flag=2\n"
      "File2CAB=temp3.cab\nFile2Dest=Unreadable.dat\nFile2Flag=2\n"
      "File3Dest=Held.dll\nFile3Flag=3\n"
      "File4CAB=temp4.cab\nFile4Dest=Patched.dll\nFile4Flag=1\n"
      "File5CAB=temp5.cab\nFile5Flag=2\n"
      "File6CAB=temp6.cab\nFile6Dest=Last.txt\nFile6Flag=2\n"
      "File7CAB=temp7.cab\nFile7Dest=First.txt\nFile7Flag=2\n"
      "File8Dest=Gone.txt\nFile8Flag=3\n"
      "File9CAB=temp8.cab\nFile9Dest=Added.txt\nFile9Flag=2\nNumFiles=9\n");
  const std::uint64_t reglog = RegLogSize();
  pf::FileHandle held = pf::OpenFile(inst.App("Held.dll"), pf::OpenMode::kReadExclusiveExisting);
  ASSERT_TRUE(held.valid());

  const UpdateResult result = inst.Walk();
  EXPECT_TRUE(pf::CloseFile(held));

  EXPECT_EQ(result, UpdateResult::kWalkIncomplete);
  EXPECT_FALSE(pf::PathExists(inst.App("Missing")));
  EXPECT_EQ(ReadText(inst.App("Unreadable.dat")), "old data");
  EXPECT_FALSE(pf::PathExists(inst.App("Unreadable.dat~new")));
  EXPECT_EQ(ReadText(inst.App("Held.dll")), "held");
  EXPECT_EQ(ReadText(inst.App("Patched.dll")), "patch me");
  // The entries that completed are undone too, the original's attributes with it.
  EXPECT_EQ(ReadText(inst.App("Last.txt")), "old last");
  EXPECT_EQ(ReadText(inst.App("First.txt")), "old first");
  EXPECT_FALSE(pf::DeleteFile(inst.App("First.txt"))) << "its read-only attribute is back";
  EXPECT_EQ(ReadText(inst.App("Gone.txt")), "old gone");
  EXPECT_FALSE(pf::PathExists(inst.App("Added.txt")));
  EXPECT_EQ(ReadBytes(inst.App("Orvane7.exe")), exe) << "not stamped";
  for (const pf::FolderEntry& entry : pf::ListFolder(inst.App("*.*"))) {
    const std::string& name = entry.name;
    const bool of_the_update = name.ends_with("~old") || name.ends_with("~new") ||
                               name.ends_with("~cpy") || name.ends_with("Temp") ||
                               name == "QZUpdate.journal";
    EXPECT_FALSE(of_the_update) << name << " was left";
  }
  const std::string errors = RegLogSince(reglog);
  const std::string patch_error = "Error Patching File: " + app + "\\Patched.dllTemp\r\n";
  EXPECT_EQ(errors, "Error Updating File: " + app + "\\Missing\\x.dll\r\n"
                    "Error Updating File: " + app + "\\Unreadable.dat\r\n"
                    // held longer than the updater waits: the file is named as in use
                    "File In Use: " + app + "\\Held.dll\r\n"
                    "Error Updating File: " + app + "\\Held.dll\r\n" +
                    patch_error +
                    "Error Updating File: " + app + "\\Patched.dll\r\n"
                    "Error Updating File: " + app + "\\\r\n");
  const std::vector<ShownMessage> expected_messages = {
      {"Orvane Updater", "The patch was not applied successfully, because of a checksum error",
       pf::MessageStyle::kOk}};
  EXPECT_EQ(RecordingUi::Shown(), expected_messages);
}

// An installation with its main executable and backups on, which a manifest of one patch
// entry updates.
struct MainExecutableInstallation {
  MainExecutableInstallation() {
    WriteBytes(inst.App("Orvane7.exe"), exe);
    inst.run.flags.backup_enabled = true;
  }
  void Manifest(std::string_view section, std::string_view dest) {
    inst.WriteManifest("[" + std::string(section) + "]\nFile1CAB=temp2.cab\nFile1Dest=" +
                       std::string(dest) + "\nFile1Flag=1\nNumFiles=1\n");
  }
  Installation inst;
  const Bytes exe = MainExecutable(kExeSize, kBlockAt, kBuildAt);
};

class MainExecutablePatch : public ::testing::Test, protected MainExecutableInstallation {};

TEST(MainExecutablePatchDest, IsBlankedBeforeItIsPatchedWhateverItsSpelling) {
  // The patch was made against the executable with its block blanked. A Dest in any
  // letter case, or after the one leading backslash a Dest may have, names it.
  for (const std::string dest : {"oRVANE7.EXE", "\\Orvane7.exe"}) {
    SCOPED_TRACE(dest);
    MainExecutableInstallation f;
    Bytes next = f.exe;
    next[30000] ^= 0xFF;
    f.inst.WriteChunk("temp2.cab", MakeDeltaPatch(WithBlankBlock(f.exe, kBlockAt), next));
    f.Manifest("Core", dest);

    EXPECT_EQ(f.inst.Walk(), UpdateResult::kComplete);

    EXPECT_EQ(ReadBytes(f.inst.App("Orvane7.exe")), Stamped391(next, kBuildAt));
    EXPECT_EQ(ReadBytes(f.inst.Backup("Orvane7.exe")), f.exe);  // copied before the blanking
  }
}

// Takes the walk's messages; once the patch's checksum error is shown, fails the second
// write after it once: the first is the error's line in RegLog.txt, the second the
// restore of the blanked installation-data block. It fails as a device error: a full disk
// would make the run report the lack of space instead.
class FailTheRestore : public MessageSink {
 public:
  pf::MessageAnswer Take(std::string_view text, std::string_view, pf::MessageStyle) override {
    if (text.find("checksum error") != std::string_view::npos) {
      constexpr std::uint32_t kErrorIoDevice = 1117;
      pf::ArmFault({.operation = pf::FaultOperation::kWrite, .nth = 2, .mode = pf::FaultMode::kOnce,
                    .error = kErrorIoDevice});
      armed = true;
    }
    return pf::MessageAnswer::kOk;
  }
  bool armed = false;
};

TEST_F(MainExecutablePatch, FailedPatchLeavesItExactlyAsItWasEvenWhenTheRestoreFails) {
  // The failed patch's entry fails the walk, whose undoing puts back the original the
  // journal copied aside before the blanking: the restore of the block may fail unseen.
  for (const bool restore_fails : {false, true}) {
    SCOPED_TRACE(restore_fails ? "the restore fails" : "the restore succeeds");
    MainExecutableInstallation f;
    Bytes patch = MakeDeltaPatch(WithBlankBlock(f.exe, kBlockAt), ToBytes("other"));
    patch.back() ^= 1;
    f.inst.WriteChunk("temp2.cab", patch);
    f.Manifest("Core", "Orvane7.exe");
    const std::uint64_t reglog = RegLogSize();
    FailTheRestore fail_the_restore;
    if (restore_fails) RouteMessages(&fail_the_restore);

    const UpdateResult result = f.inst.Walk();
    // The armed fault counts the writes from the message on: a second one failed.
    const bool a_write_failed = fail_the_restore.armed && pf::CallCount(pf::FaultOperation::kWrite) >= 2;
    RouteMessages(nullptr);
    pf::DisarmFaults();

    EXPECT_EQ(result, UpdateResult::kWalkIncomplete);
    EXPECT_EQ(a_write_failed, restore_fails);
    // The write before the failed one was the patch error's line.
    EXPECT_EQ(RegLogSince(reglog).rfind("Error Patching File: ", 0), 0u);
    // Not stamped either: the new build goes only into a complete installation.
    EXPECT_EQ(ReadBytes(f.inst.App("Orvane7.exe")), f.exe);
    EXPECT_FALSE(pf::PathExists(f.inst.App("Orvane7.exe~old")));
  }
}

TEST_F(MainExecutablePatch, IsNotBlankedOutsideTheCoreSection) {
  // In another section the name is just a file: the patch applies to it as it stands.
  const std::string tools_exe = inst.folders().tools + "\\Orvane7.exe";
  WriteBytes(tools_exe, exe);
  Bytes next = exe;
  next[10] ^= 0xFF;
  inst.WriteChunk("temp2.cab", MakeDeltaPatch(exe, next));
  inst.WriteManifest("[Core]\nNumFiles=0\n[Tools]\nFile1CAB=temp2.cab\nFile1Dest=Orvane7.exe\nFile1Flag=1\nNumFiles=1\n");

  EXPECT_EQ(inst.Walk(), UpdateResult::kComplete);

  EXPECT_EQ(ReadBytes(tools_exe), next);
  EXPECT_EQ(ReadBytes(inst.App("Orvane7.exe")), Stamped391(exe, kBuildAt));
}

}  // namespace
}  // namespace qz::test
