// The Dest rule: what a manifest's Dest may name, as the updater and the package tool both
// apply it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "format/dest_rule.h"

namespace qz::test {
namespace {

struct DestCase {
  std::string dest;
  DestRefusal expected;
};

// A name of `length` characters.
std::string Name(std::size_t length) { return std::string(length, 'n'); }

TEST(CheckDest, AllowsWhatAManifestMayNameAndRefusesTheRest) {
  const DestCase cases[] = {
      // What packages name: plain names, subfolders, a leading backslash, blanks inside
      // names, dots inside names, names from the ANSI code page.
      {"Orvane7.exe", DestRefusal::kNone},
      {"ZadIri\\ALIAS.TXT", DestRefusal::kNone},
      {"\\Presets\\Old Settings.ini", DestRefusal::kNone},
      {"a\\b\\c\\d.txt", DestRefusal::kNone},
      {"..data", DestRefusal::kNone},
      {"v1.2..3.txt", DestRefusal::kNone},
      {" leading blank.txt", DestRefusal::kNone},
      {"Caf\xE9.txt", DestRefusal::kNone},
      {"CONSOLE.txt", DestRefusal::kNone},
      {"COM10", DestRefusal::kNone},
      {"c", DestRefusal::kNone},
      {"", DestRefusal::kEmpty},
      // The reader keeps 254 characters: a Dest that fills its buffer may have been cut.
      {Name(100) + "\\" + Name(152), DestRefusal::kNone},
      {Name(100) + "\\" + Name(153), DestRefusal::kCutByReader},
      {"C:\\Windows\\evil.dll", DestRefusal::kDriveOrUnc},
      {"z:evil.dll", DestRefusal::kDriveOrUnc},
      {"c:", DestRefusal::kDriveOrUnc},
      {"\\\\server\\share\\evil.dll", DestRefusal::kDriveOrUnc},
      {"\\\\?\\C:\\evil.dll", DestRefusal::kDriveOrUnc},
      {"..\\evil.dll", DestRefusal::kParentSegment},
      {"Filters\\..\\..\\evil.dll", DestRefusal::kParentSegment},
      {"\\..\\evil.dll", DestRefusal::kParentSegment},
      {"Filters\\..", DestRefusal::kParentSegment},
      {"a\\\\b.txt", DestRefusal::kEmptyName},
      {"Filters\\", DestRefusal::kEmptyName},
      {"\\", DestRefusal::kEmptyName},
      {"a/b.txt", DestRefusal::kForbiddenCharacter},
      {"file.txt:stream", DestRefusal::kForbiddenCharacter},
      {"what?.txt", DestRefusal::kForbiddenCharacter},
      {"*.dll", DestRefusal::kForbiddenCharacter},
      {"a<b>.txt", DestRefusal::kForbiddenCharacter},
      {"pipe|.txt", DestRefusal::kForbiddenCharacter},
      {"\"quoted\".txt", DestRefusal::kForbiddenCharacter},
      {"tab\there.txt", DestRefusal::kForbiddenCharacter},
      {std::string("nul\0byte", 8), DestRefusal::kForbiddenCharacter},
      {"file.txt.", DestRefusal::kTrailingDotOrBlank},
      {"file.txt ", DestRefusal::kTrailingDotOrBlank},
      {"folder.\\file.txt", DestRefusal::kTrailingDotOrBlank},
      {".\\file.txt", DestRefusal::kTrailingDotOrBlank},
      {"CON", DestRefusal::kDeviceName},
      {"Tools\\nul.txt", DestRefusal::kDeviceName},
      {"aux .dll", DestRefusal::kDeviceName},
      {"Lpt9", DestRefusal::kDeviceName},
      // The last name gets "~new", "~old", "~cpy" or "Temp": 251 characters is the most.
      {Name(251), DestRefusal::kNone},
      {"\\" + Name(251), DestRefusal::kNone},
      {Name(252), DestRefusal::kNameTooLong},
      {Name(253), DestRefusal::kNameTooLong},
      // The updater's own names, in any letter case and after a leading backslash; names
      // that only resemble them are a product's own.
      {"QZUpdate.journal", DestRefusal::kJournal},
      {"\\qzupdate.JOURNAL", DestRefusal::kJournal},
      {"Sub\\QZUpdate.journal", DestRefusal::kNone},
      {"QZUpdate.journal.txt", DestRefusal::kNone},
      {"Backup", DestRefusal::kBackupFolder},
      {"\\BACKUP\\Log.txt", DestRefusal::kBackupFolder},
      {"backup\\Sub\\QZBackup.lst", DestRefusal::kBackupFolder},
      {"Backups\\Log.txt", DestRefusal::kNone},
      {"Old\\Backup\\Log.txt", DestRefusal::kNone},
      {"Readme.txt~old", DestRefusal::kWalkSuffix},
      {"\\Filters\\Blur.flt~NEW", DestRefusal::kWalkSuffix},
      {"Orvane7.exe~Cpy", DestRefusal::kWalkSuffix},
      {"Lib.dll~pch", DestRefusal::kWalkSuffix},
      {"~old", DestRefusal::kWalkSuffix},
      {"Readme.txt~older", DestRefusal::kNone},
      {"ReadmeTemp", DestRefusal::kNone},  // refused only beside "Readme" (below)
      // A name of the short alias form may be another file's second name ("README~1.TXT"
      // may be "Readme.txt~old"), in any folder of the path; Wine forms them as
      // "READ~AB3.TXT". A "~" elsewhere is a product's own.
      {"README~1.TXT", DestRefusal::kShortNameAlias},
      {"\\readm~12.txt", DestRefusal::kShortNameAlias},
      {"QZUPDA~1.JOU", DestRefusal::kShortNameAlias},
      {"READ~AB3.TXT", DestRefusal::kShortNameAlias},
      {"PROGRA~1\\Lib.dll", DestRefusal::kShortNameAlias},
      {"Sub\\FILTER~2", DestRefusal::kShortNameAlias},
      {"Readme~1.text", DestRefusal::kNone},
      {"LongerName~1.txt", DestRefusal::kNone},
      {"A~.txt", DestRefusal::kNone},
      {"A~1-2.txt", DestRefusal::kNone},
      {"Archive~old\\Readme.txt", DestRefusal::kNone},
      // The rules of the path come first.
      {"Backup\\aux.txt", DestRefusal::kDeviceName},
      {Name(248) + "~old", DestRefusal::kNameTooLong},
  };
  for (const DestCase& c : cases) {
    EXPECT_EQ(CheckDest(c.dest), c.expected) << "Dest \"" << c.dest << "\"";
  }
}

// Which destination is another's patch output, as (output, destination) positions.
TEST(FindPatchOutputClashes, FindsEveryDestinationThatIsAnothersWithTempAppended) {
  struct ClashCase {
    std::vector<std::string> destinations;
    std::vector<std::pair<std::size_t, std::size_t>> expected;
  };
  const ClashCase cases[] = {
      {{"Readme.txt", "Readme.txtTemp"}, {{1, 0}}},
      // In either order, in any letter case.
      {{"readme.TXTtemp", "Readme.txt"}, {{0, 1}}},
      // Spellings that Windows resolves to one path: a leading backslash of a Dest, the
      // doubled separator that a joined one gives.
      {{"\\Sub\\Lib.dll", "Sub\\Lib.dllTemp"}, {{1, 0}}},
      {{"C:\\Orvane 7\\\\Lib.dll", "C:\\Orvane 7\\Lib.dllTemp"}, {{1, 0}}},
      // A chain, and a destination named twice.
      {{"A", "ATemp", "ATempTemp"}, {{1, 0}, {2, 1}}},
      {{"X", "x", "XTemp"}, {{2, 0}}},
      // Another folder, or a name that only resembles a patch output.
      {{"Lib.dll", "Sub", "Sub\\Lib.dllTemp", "Lib.dll Temp", "Lib.dllTemp.txt", "Temp", "Sub\\Temp"}, {}},
  };
  for (const ClashCase& c : cases) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (const PatchOutputClash& clash : FindPatchOutputClashes(c.destinations)) {
      found.emplace_back(clash.output, clash.destination);
    }
    EXPECT_EQ(found, c.expected) << "first destination \"" << c.destinations.front() << "\"";
  }
}

}  // namespace
}  // namespace qz::test
