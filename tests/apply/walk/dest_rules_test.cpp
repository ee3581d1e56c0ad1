// The Dest rule: what a manifest's Dest may name, as the updater and the package tool both
// apply it.
#include <gtest/gtest.h>

#include <string>

#include "apply/dest_rules.h"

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
  };
  for (const DestCase& c : cases) {
    EXPECT_EQ(CheckDest(c.dest), c.expected) << "Dest \"" << c.dest << "\"";
  }
}

}  // namespace
}  // namespace qz::test
