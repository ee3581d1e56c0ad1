// The journal's writer and its reader agree on every path the walk composes: for every
// shape of folder the registry may hold and every shape of Dest a package may name, the
// line the writer records is accepted by the reader as the file it named, and no path
// outside the walked folders is ever accepted.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "apply/journal_text.h"
#include "apply/manifest_entries.h"
#include "format/dest_rule.h"
#include "format/windows_path.h"

namespace qz::test {
namespace {

// Folder values as installers store them.
const std::vector<std::string> kFolderShapes = {
    "C:\\Program Files\\Orvane 7",     "C:\\Program Files\\Orvane 7\\", "C:\\Program Files\\Orvane 7\\\\",
    "c:\\PROGRAM FILES\\orvane 7",     "C:\\\\Program Files\\\\Orvane 7", "D:\\",
    "D:\\Filters\\",                   "\\\\server\\share\\Orvane 7",   "\\\\server\\share\\Orvane 7\\",
    "\\\\server\\share\\",             "\\Orvane 7\\",                  "C:/Program Files/Orvane 7/",
};

// Dests as packages name them.
const std::vector<std::string> kDestShapes = {
    "Orvane7.exe", "\\Orvane7.exe", "Sub\\Blur.flt", "\\Sub\\Blur.flt", "a\\b\\c\\D.TXT", "Name with blanks.ini",
    // Cut off, its start has the short alias form ("~Orv", "Sub\~Orva-1"): a record cut
    // off all the same.
    "Sub\\~Orva-1.txt",
};

// The file a folder and a Dest name, as Windows resolves it.
std::string FileOf(const std::string& folder, std::string dest) {
  while (!dest.empty() && dest.front() == '\\') dest.erase(0, 1);
  return WindowsPathKey(folder) + "\\" + WindowsPathKey(dest);
}

TEST(JournalPaths, WhatTheWriterRecordsTheReaderAcceptsAsTheSameFile) {
  for (const std::string& folder : kFolderShapes) {
    for (const std::string& dest : kDestShapes) {
      SCOPED_TRACE("folder \"" + folder + "\", Dest \"" + dest + "\"");
      ASSERT_EQ(CheckDest(dest), DestRefusal::kNone);
      const std::string path = JoinWalkPath(folder, dest);
      EXPECT_EQ(WindowsPathKey(path), FileOf(folder, dest));
      const std::vector<std::string> folders = {"E:\\Elsewhere", folder};
      for (std::string_view tag : {kJournalOriginalTag, kJournalNewTag, kJournalPatchTag}) {
        const std::string line = std::string(tag) + path;
        const auto lines = ParseJournalText(line + "\r\ncommitted\r\n", folders);
        ASSERT_TRUE(lines.has_value()) << line;
        EXPECT_EQ(*lines, (std::vector<std::string>{line, "committed"}));
        // Cut off anywhere, the record is one a write left torn, never damage.
        for (std::size_t cut = 0; cut < line.size(); ++cut) {
          const auto torn = ParseJournalText(line.substr(0, cut), folders);
          ASSERT_TRUE(torn.has_value()) << line.substr(0, cut);
          EXPECT_TRUE(torn->empty());
        }
      }
    }
  }
}

TEST(JournalPaths, NothingOutsideTheWalkedFoldersIsAccepted) {
  const std::vector<std::string> folders = {"C:\\Program Files\\Orvane 7\\", "D:\\", "\\\\server\\share\\Dict"};
  const char* const outside[] = {
      "C:\\Program Files\\Orvane 7",          // the folder itself
      "C:\\Program Files\\Orvane 7\\\\",
      "C:\\Program Files\\Orvane 70\\x.txt",  // a folder that only begins alike
      "C:\\Program Files\\Orvane\\x.txt",
      "C:\\Program Files\\x.txt",
      "C:\\Program Files\\Orvane 7\\..\\x.txt",
      "C:\\Program Files\\Orvane 7\\Sub\\..\\..\\x.txt",
      "C:\\Program Files\\Orvane 7\\Backup\\Log.txt",  // the updater's own
      "C:\\Program Files\\Orvane 7\\x.txt~old",
      "C:\\Program Files\\Orvane 7\\README~1.TXT",
      "\\Program Files\\Orvane 7\\x.txt",  // the same folder of the current drive
      "D:x.txt",                            // relative to D:'s current folder
      "D:",
      "\\\\server\\share\\Dictionary\\x.txt",
      "\\server\\share\\Dict\\x.txt",       // a folder of the current drive, not the share
      "\\\\server\\share\\x.txt",
      "\\\\\\server\\share\\Dict",
      "x.txt",
      "",
  };
  for (const char* path : outside) EXPECT_FALSE(IsInstallationFile(path, folders)) << path;

  // Any path, over the characters that make paths differ: one accepted lies inside a walked
  // folder, by a name of its own.
  const std::string alphabet = "\\\\\\aA.:~1 /Dx";
  std::mt19937 random(26);
  std::size_t accepted = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::string& folder = folders[random() % folders.size()];
    // Begin with a walked folder's spelling most of the time, so that the paths reach
    // inside and near it rather than nowhere.
    std::string path = random() % 4 != 0 ? folder.substr(0, random() % (folder.size() + 1)) : "";
    for (std::size_t n = random() % 12; n > 0; --n) path += alphabet[random() % alphabet.size()];
    if (!IsInstallationFile(path, folders)) continue;
    ++accepted;
    const std::string key = WindowsPathKey(path);
    bool inside = false;
    for (const std::string& f : folders) {
      const std::string prefix = WindowsPathKey(f) + "\\";
      if (key.size() > prefix.size() && key.starts_with(prefix) &&
          key.find("\\..\\", prefix.size() - 1) == std::string::npos && !key.ends_with("\\..")) {
        inside = true;
      }
    }
    EXPECT_TRUE(inside) << path;
  }
  EXPECT_GT(accepted, 1000u);  // the generator reaches inside the folders
}

}  // namespace
}  // namespace qz::test
