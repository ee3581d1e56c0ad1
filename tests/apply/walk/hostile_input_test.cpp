// What another program can do to the work folder in the user's temporary folder, and what
// a manifest may name: only the embedded package reaches the installation, and nothing
// outside the installation is written, moved or deleted.
#include <gtest/gtest.h>

#include <functional>

#include "apply/manifest_entries.h"
#include "apply/manifest_walk.h"
#include "format/ascii.h"
#include "installation_fixture.h"
#include "patch_writer.h"
#include "platform/files.h"
#include "szdd_encoder.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;

// An installation with one file to replace, a file beside the installation that a
// hostile manifest or work folder aims at, and the staged chunk of the replacement.
struct Target {
  Installation inst;
  std::string outside = inst.root / "Outside.txt";

  Target() {
    WriteText(inst.App("Keep.txt"), "old keep");
    WriteText(outside, "outside");
    inst.WriteChunk("temp2.cab", ToBytes("new keep"));
  }

  // Nothing changed: the installation's file and the one outside as they were, and no
  // file of the update left beside them.
  void ExpectUntouched() const {
    EXPECT_EQ(ReadText(inst.App("Keep.txt")), "old keep");
    EXPECT_EQ(ReadText(outside), "outside");
    for (const char* suffix : {"~new", "~old", "~pch", "Temp"}) {
      EXPECT_FALSE(pf::PathExists(inst.App(std::string("Keep.txt") + suffix))) << suffix;
      EXPECT_FALSE(pf::PathExists(outside + suffix)) << suffix;
    }
  }
};

const std::string kReplaceKeep = "[Core]\nFile1CAB=temp2.cab\nFile1Dest=Keep.txt\nFile1Flag=2\nNumFiles=1\n";

TEST(HostileWorkFolder, AChangedStagedFileFailsTheUpdateAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(Target&)> tamper;
  };
  const Case cases[] = {
      {"a chunk replaced by other bytes",
       [](Target& t) { WriteBytes(t.inst.Work("temp2.cab"), szdd::EncodeSzdd(ToBytes("evil keep"))); }},
      {"a chunk with bytes appended",
       [](Target& t) {
         Bytes grown = szdd::EncodeSzdd(ToBytes("new keep"));
         grown.push_back(0);
         WriteBytes(t.inst.Work("temp2.cab"), grown);
       }},
      // clean-up or setup: what cannot go does not matter here
      {"a chunk removed", [](Target& t) { static_cast<void>(pf::DeleteFile(t.inst.Work("temp2.cab"))); }},
      {"the manifest rewritten",
       [](Target& t) {
         WriteText(t.inst.run.manifest_path,
                   WithCrLf("[Core]\nFile1Dest=..\\Outside.txt\nFile1Flag=3\nNumFiles=1\n"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Target t;
    t.inst.WriteManifest(kReplaceKeep);
    c.tamper(t);
    EXPECT_EQ(t.inst.Walk(), UpdateResult::kWalkIncomplete);
    t.ExpectUntouched();
  }
}

TEST(HostileManifest, AnEntryThatReachesOutsideFailsAndTouchesNothing) {
  struct Case {
    const char* name;
    std::string entry;  // entry 1 of [Core], without NumFiles
  };
  const Case cases[] = {
      {"a deletion climbing out", "File1Dest=..\\Outside.txt\nFile1Flag=3\n"},
      {"a replacement climbing out", "File1CAB=temp2.cab\nFile1Dest=Sub\\..\\..\\Outside.txt\nFile1Flag=2\n"},
      {"a replacement naming a drive", "File1CAB=temp2.cab\nFile1Dest=C:\\Outside.txt\nFile1Flag=2\n"},
      {"a deletion naming a network path", "File1Dest=\\\\server\\share\\Outside.txt\nFile1Flag=3\n"},
      // The chunk of an entry must be one that this run staged in the work folder: an
      // installation file named as a chunk would be moved and then deleted.
      {"a chunk outside the work folder", "File1CAB=..\\Orvane 7\\Keep.txt\nFile1Dest=Moved.txt\nFile1Flag=2\n"},
      {"a chunk this run did not stage", "File1CAB=temp9.cab\nFile1Dest=Keep.txt\nFile1Flag=2\n"},
      {"a patch from a chunk outside", "File1CAB=..\\Outside.txt\nFile1Dest=Keep.txt\nFile1Flag=1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Target t;
    WriteText(t.inst.Work("temp9.cab"), "not staged");
    t.inst.WriteManifest("[Core]\n" + c.entry + "NumFiles=1\n");
    EXPECT_EQ(t.inst.Walk(), UpdateResult::kWalkIncomplete);
    t.ExpectUntouched();
    EXPECT_FALSE(pf::PathExists(t.inst.App("Moved.txt")));
  }
}

// A Dest that names what the updater keeps for itself, beside the replacement of
// Keep.txt, with backups on: the entry fails touching nothing (not even the backup log),
// it is logged, and the update is undone. Before, "Keep.txt~old" had the update lose
// Keep.txt's original, and a file in the backup folder was replaced.
TEST(HostileManifest, AnEntryNamingTheUpdatersOwnFilesFailsAndTheUpdateIsUndone) {
  struct Case {
    const char* name;
    const char* section;  // of the second entry; "Tools" is given the application folder
    std::string dest;     // of the second entry, a replacement
    std::string existing; // a file of that name with its content before the walk, if any
  };
  const Case cases[] = {
      {"the journal", "Core", "qzupdate.JOURNAL", ""},
      {"the journal, from a section in the application folder", "Tools", "QZUpdate.journal", ""},
      {"the original beside the file it keeps", "Core", "Keep.txt~old", ""},
      {"a file in the backup folder", "Core", "\\Backup\\Notes.txt", "the user's notes"},
      {"the patch output beside its namesake", "Core", "keep.TXTtemp", ""},
      {"the patch output, from a section in the application folder", "Tools", "Keep.txtTemp", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Target t;
    // A section's folder comes from the registry and may be the application folder.
    t.inst.run.folders.tools = t.inst.folders().application;
    t.inst.run.flags.backup_enabled = true;
    const std::string path = JoinWalkPath(t.inst.folders().application, c.dest);
    if (!c.existing.empty()) WriteText(path, c.existing);
    t.inst.WriteChunk("temp3.cab", ToBytes("shipped"));
    const std::string keep = "File1CAB=temp2.cab\nFile1Dest=Keep.txt\nFile1Flag=2\n";
    const std::string second = "File2CAB=temp3.cab\nFile2Dest=" + c.dest + "\nFile2Flag=2\n";
    t.inst.WriteManifest(c.section == std::string_view("Core")
                             ? "[Core]\n" + keep + second + "NumFiles=2\n"
                             : "[Core]\n" + keep + "NumFiles=1\n[Tools]\n" + second + "NumFiles=1\n");
    const std::uint64_t reglog = RegLogSize();

    EXPECT_EQ(t.inst.Walk(), UpdateResult::kWalkIncomplete);
    t.ExpectUntouched();
    if (c.existing.empty()) {
      EXPECT_FALSE(pf::PathExists(path));
    } else {
      EXPECT_EQ(ReadText(path), c.existing);
    }
    EXPECT_FALSE(pf::PathExists(t.inst.App("QZUpdate.journal")));
    EXPECT_EQ(RegLogSince(reglog), "Error Updating File: " + path + "\r\n");
    // Only Keep.txt was backed up.
    const std::string backup_log = ReadText(t.inst.Backup("Log.txt"));
    EXPECT_TRUE(backup_log.starts_with("File:Keep.txt on ") && backup_log.find("File:", 1) == std::string::npos)
        << backup_log;
  }
}

TEST(HostileManifest, EntryNumbersThatWouldWrapFailTheUpdate) {
  // 100000 entries cannot be numbered in 16 bits: a later section would read an earlier
  // one's entry (or none of its own), so nothing is applied.
  Target t;
  t.inst.WriteManifest(kReplaceKeep + "[User]\nNumFiles=100000\n");
  EXPECT_EQ(t.inst.Walk(), UpdateResult::kWalkIncomplete);
  t.ExpectUntouched();
}

// The update deletes only what it made. A file that stands where the walk would make one
// of its own beside a destination (a user's copy, a plug-in's file), or remove one when it
// is undone, fails that entry before anything changes: the update is undone, the file
// stays as it was, and the log names it. "Temp" is the walk's only beside a patched file.
TEST(ForeignFiles, AFileTheUpdaterDidNotMakeBesideADestinationIsNeverTouched) {
  struct Case {
    const char* foreign;  // in the application folder
    UpdateResult result;
  };
  const Case cases[] = {
      {"A.txt~new", UpdateResult::kWalkIncomplete},   {"A.txt~old", UpdateResult::kWalkIncomplete},
      {"a.TXT~cpy", UpdateResult::kWalkIncomplete},   {"A.txt~pch", UpdateResult::kWalkIncomplete},
      {"Lib.dllTemp", UpdateResult::kWalkIncomplete}, {"Lib.dll~old", UpdateResult::kWalkIncomplete},
      {"Gone.txt~old", UpdateResult::kWalkIncomplete}, {"Orvane7.exe~cpy", UpdateResult::kWalkIncomplete},
      // A product's own file whose name only ends like a patch output.
      {"A.txtTemp", UpdateResult::kComplete},
  };
  const Bytes old_lib = ToBytes("library, first edition");
  const Bytes new_lib = ToBytes("library, second edition");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.foreign);
    Installation inst;
    WriteText(inst.App("A.txt"), "old a");
    WriteBytes(inst.App("Lib.dll"), old_lib);
    WriteText(inst.App("Gone.txt"), "going");
    WriteText(inst.App(c.foreign), "not the updater's");
    inst.WriteChunk("temp2.cab", ToBytes("new a"));
    inst.WriteChunk("temp3.cab", patch::MakeDeltaPatch(old_lib, new_lib));
    inst.WriteManifest("[Core]\nFile1CAB=temp2.cab\nFile1Dest=A.txt\nFile1Flag=2\n"
                       "File2CAB=temp3.cab\nFile2Dest=Lib.dll\nFile2Flag=1\n"
                       "File3Dest=Gone.txt\nFile3Flag=3\nNumFiles=3\n");
    const std::uint64_t reglog = RegLogSize();

    EXPECT_EQ(inst.Walk(), c.result);

    EXPECT_EQ(ReadText(inst.App(c.foreign)), "not the updater's");
    const bool complete = c.result == UpdateResult::kComplete;
    EXPECT_EQ(ReadText(inst.App("A.txt")), complete ? "new a" : "old a");
    EXPECT_EQ(ReadBytes(inst.App("Lib.dll")), complete ? new_lib : old_lib);
    EXPECT_EQ(pf::PathExists(inst.App("Gone.txt")), !complete);
    EXPECT_FALSE(pf::PathExists(inst.App("QZUpdate.journal")) && !complete);
    if (!complete) {
      // Named as Windows names it, in any letter case.
      EXPECT_NE(LowerAsciiCopy(RegLogSince(reglog)).find(LowerAsciiCopy("Error Updating File: " + inst.App(c.foreign))),
                std::string::npos)
          << RegLogSince(reglog);
    }
  }
}

}  // namespace
}  // namespace qz::test
