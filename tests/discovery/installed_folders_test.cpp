// The installed folders: which registry values are read from which hive, and the folders
// derived from them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "discovery/installed_folders.h"
#include "fake_registry.h"

namespace qz {
namespace {

using platform::RegistryHive;
using test::FakeRegistry;

constexpr auto kMachine = RegistryHive::kLocalMachine;
constexpr auto kUser = RegistryHive::kCurrentUser;

// One registry value that the discovery reads. Key path and name must be spelt as the logic spells
// them, since FakeRegistry matches the strings exactly.
struct InstallerValue {
  std::string_view key;
  std::string_view name;
};

// SetRequired writes Tools, User and Filters. Help, Template and Dictionaries are optional, and
// the Help value names a file, not a folder.
constexpr InstallerValue kTools{"Software\\Tormel\\Orvane 7\\Tools", "Tools_Dir"};
constexpr InstallerValue kUserDir{"Software\\Tormel\\Orvane 7\\User", "User_Dir"};
constexpr InstallerValue kHelp{"Software\\Tormel\\Orvane 7\\Help", "Help_File"};
constexpr InstallerValue kFilters{"Software\\Tormel\\Orvane 7\\Filters", "Filters_Dir"};
constexpr InstallerValue kTemplate{"Software\\Tormel\\Orvane 7\\Template", "Tpl_Dir"};
constexpr InstallerValue kDictionaries{"Software\\Tormel\\Orvane 7\\Dictionaries", "Dict_Dir"};

class DiscoverFoldersTest : public ::testing::Test {
 protected:
  // Writes the text as a string value with its NUL, the way the real read returns it.
  void Set(RegistryHive hive, InstallerValue value, std::string_view text) {
    registry_.SetString(hive, value.key, value.name, text);
  }
  // Writes raw bytes, for values with no NUL or too large to be read.
  void SetBytes(RegistryHive hive, InstallerValue value, std::string bytes) {
    registry_.SetBytes(hive, value.key, value.name, std::move(bytes));
  }
  // The three values an installation must have, in HKEY_LOCAL_MACHINE.
  void SetRequired(std::string_view user = "D:\\Apps\\Orvane 7\\User") {
    Set(kMachine, kTools, "D:\\Apps\\Orvane 7\\Tools");
    Set(kMachine, kUserDir, user);
    Set(kMachine, kFilters, "D:\\Apps\\Orvane 7\\Filters");
  }
  // The reader points into registry_, which lives as long as the fixture, so it outlives the call.
  bool Discover() { return DiscoverFolders(folders_, registry_.Reader()); }
  const UpdateFolders& folders() const { return folders_; }

  FakeRegistry registry_;
  UpdateFolders folders_;
};

TEST_F(DiscoverFoldersTest, FillsEveryFolder) {
  SetRequired();
  Set(kMachine, kHelp, "D:\\Apps\\Orvane 7\\Help\\Orvane.hlp");
  Set(kMachine, kTemplate, "D:\\Apps\\Orvane 7\\Templates\\");
  Set(kMachine, kDictionaries, "E:\\Dictionaries");

  ASSERT_TRUE(Discover());

  const UpdateFolders& f = folders();
  EXPECT_EQ(f.tools, "D:\\Apps\\Orvane 7\\Tools");
  EXPECT_EQ(f.user, "D:\\Apps\\Orvane 7\\User");
  EXPECT_EQ(f.help, "D:\\Apps\\Orvane 7\\Help");
  EXPECT_EQ(f.filters, "D:\\Apps\\Orvane 7\\Filters");
  EXPECT_EQ(f.template_folder, "D:\\Apps\\Orvane 7\\Templates\\");  // kept as written
  EXPECT_EQ(f.dictionaries, "E:\\Dictionaries");
  // The application folder is the User value cut at its last backslash; the five folders below are
  // it with a fixed name appended after a backslash.
  EXPECT_EQ(f.application, "D:\\Apps\\Orvane 7");
  EXPECT_EQ(f.extras, "D:\\Apps\\Orvane 7\\Extras");
  EXPECT_EQ(f.color_inks, "D:\\Apps\\Orvane 7\\Color Inks");
  EXPECT_EQ(f.color_profiles, "D:\\Apps\\Orvane 7\\Color Profiles");
  EXPECT_EQ(f.tutorial, "D:\\Apps\\Orvane 7\\Tutorial");
  EXPECT_EQ(f.wizards, "D:\\Apps\\Orvane 7\\Wizards");
}

TEST_F(DiscoverFoldersTest, TakesTheApplicationFolderFromTheUserFolder) {
  struct Case {
    std::string_view user;
    std::string_view application;
    std::string_view extras;
  };
  // As the cases show, a trailing backslash is set aside before the search, and a cut happens only
  // past index 3. Otherwise the User value is kept whole, trailing backslash included, so Extras
  // then follows a doubled backslash.
  const Case cases[] = {
      {"D:\\Apps\\Orvane 7\\User", "D:\\Apps\\Orvane 7", "D:\\Apps\\Orvane 7\\Extras"},
      {"D:\\Apps\\Orvane 7\\User\\", "D:\\Apps\\Orvane 7", "D:\\Apps\\Orvane 7\\Extras"},
      // The backslash found stands at index 4: it cuts.
      {"D:\\A\\User", "D:\\A", "D:\\A\\Extras"},
      // At index 2 or 3 it does not: the User folder is its own application folder.
      {"D:\\User", "D:\\User", "D:\\User\\Extras"},
      {"D:\\User\\", "D:\\User\\", "D:\\User\\\\Extras"},
      {"D:\\A\\", "D:\\A\\", "D:\\A\\\\Extras"},
      // A network share's root: the backslash at index 3 does not cut either.
      {"\\\\S\\User", "\\\\S\\User", "\\\\S\\User\\Extras"},
      {"User", "User", "User\\Extras"},
      {"\\", "\\", "\\\\Extras"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    // Reset for each case so the previous case's folders cannot satisfy the expectations; the
    // registry keeps its values because SetRequired overwrites the same three.
    folders_ = UpdateFolders{};
    SetRequired(c.user);
    EXPECT_TRUE(Discover());
    EXPECT_EQ(folders().application, c.application);
    EXPECT_EQ(folders().extras, c.extras);
  }
}

TEST_F(DiscoverFoldersTest, TakesTheHelpFolderFromTheHelpFile) {
  struct Case {
    std::string_view help_file;
    std::string_view help_folder;
  };
  // The Help folder is the file value cut before its last backslash, so a trailing backslash is
  // simply dropped. A backslash at index 0 leaves "".
  const Case cases[] = {
      {"D:\\Apps\\Help\\Guide.hlp", "D:\\Apps\\Help"},
      {"D:\\Apps\\Orvane 7\\Help\\", "D:\\Apps\\Orvane 7\\Help"},
      {"\\Guide.hlp", ""},
      // Without a backslash the value names no folder.
      {"Guide.hlp", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.help_file);
    folders_ = UpdateFolders{};
    // A stale value shows that the Help folder is cleared when the value yields no folder, rather
    // than left as it was.
    folders_.help = "stale";
    SetRequired();
    Set(kMachine, kHelp, c.help_file);
    EXPECT_TRUE(Discover());
    EXPECT_EQ(folders().help, c.help_folder);
  }
}

// The machine hive wins where both hives hold a value. The user's hive is read only for values the
// machine hive lacks or holds too large.
TEST_F(DiscoverFoldersTest, PrefersTheMachineHiveAndFallsBackToTheUsersHive) {
  SetRequired();
  Set(kUser, kTools, "C:\\Elsewhere\\Tools");
  Set(kUser, kHelp, "C:\\Users\\me\\Help\\Guide.hlp");
  Set(kUser, kTemplate, "C:\\Users\\me\\Templates");
  // Too large in the machine hive: the user's hive is tried.
  SetBytes(kMachine, kDictionaries, std::string(1024, 'x') + '\0');
  // The machine's value is 1025 bytes, one more than the 1024 the read allows, so it counts as
  // missing.
  Set(kUser, kDictionaries, "C:\\Users\\me\\Dictionaries");

  ASSERT_TRUE(Discover());
  // Tools is set in both hives; the machine's value is the one taken.
  EXPECT_EQ(folders().tools, "D:\\Apps\\Orvane 7\\Tools");
  EXPECT_EQ(folders().help, "C:\\Users\\me\\Help");
  EXPECT_EQ(folders().template_folder, "C:\\Users\\me\\Templates");
  EXPECT_EQ(folders().dictionaries, "C:\\Users\\me\\Dictionaries");
}

TEST_F(DiscoverFoldersTest, FailsWithoutARequiredValueOrAUserFolder) {
  struct Case {
    std::string_view name;
    std::string_view missing;  // the value name left out
    std::string_view empty;    // the value name set to ""
    std::string UpdateFolders::*folder;  // the folder of that value, left empty
    bool discovered;
  };
  // Leaving out any of the three values fails the discovery. Of the empty values only an empty
  // User fails it, since nothing can be derived from it; empty Tools or Filters are accepted as
  // empty folders.
  const Case cases[] = {
      {"no Tools value", "Tools_Dir", "", &UpdateFolders::tools, false},
      {"no User value", "User_Dir", "", &UpdateFolders::user, false},
      {"no Filters value", "Filters_Dir", "", &UpdateFolders::filters, false},
      {"an empty User value", "", "User_Dir", &UpdateFolders::user, false},
      {"an empty Tools value", "", "Tools_Dir", &UpdateFolders::tools, true},
      {"an empty Filters value", "", "Filters_Dir", &UpdateFolders::filters, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folders_ = UpdateFolders{};
    // Through the member pointer, the folder this case concerns is made stale first, so the check
    // below shows it was cleared.
    folders_.*c.folder = "stale";
    // A fresh registry for each case, so the value left out really is absent and nothing carries
    // over from the previous case.
    registry_ = FakeRegistry();
    for (InstallerValue value : {kTools, kUserDir, kFilters}) {
      // An empty missing or empty name matches none of the three names, so in those cases every
      // value is written.
      if (value.name == c.missing) continue;
      Set(kMachine, value, value.name == c.empty ? "" : "D:\\Apps\\Orvane 7\\Folder");
    }
    EXPECT_EQ(Discover(), c.discovered);
    EXPECT_EQ(folders_.*c.folder, "");
    // When a missing Tools or Filters fails the discovery, the User value still yields the
    // application folder, so a failure does not leave the other folders unfilled.
    if (folders().user.empty()) {
      // Nothing to derive the application folder from.
      EXPECT_EQ(folders().application, "");
      EXPECT_EQ(folders().extras, "");
    } else {
      EXPECT_EQ(folders().application, "D:\\Apps\\Orvane 7");
    }
  }
}

TEST_F(DiscoverFoldersTest, LeavesOptionalFoldersAbsentWhenTheirValuesAreMissing) {
  SetRequired();
  // Stale optional folders must come out empty when their values are absent.
  folders_.help = "stale";
  folders_.template_folder = "stale";
  folders_.dictionaries = "stale";
  ASSERT_TRUE(Discover());
  EXPECT_EQ(folders().help, "");
  EXPECT_EQ(folders().template_folder, "");
  EXPECT_EQ(folders().dictionaries, "");
}

TEST_F(DiscoverFoldersTest, KeepsEveryFolderWithinTheBufferSize) {
  // Values of 1023 characters are read whole. A derived folder of 1023 characters is
  // formed; one that would be longer is left absent rather than cut.
  const std::string application = "D:\\" + std::string(1012, 'a');  // 1015 characters
  // The User value is 1015 + 6 = 1021 characters; the search sets aside its trailing backslash and
  // cuts at the one before User.
  SetRequired(application + "\\User\\");
  // 1023 characters plus the NUL make 1024 bytes, exactly the limit, so Tools is read whole.
  Set(kMachine, kTools, std::string(1023, 't'));
  ASSERT_TRUE(Discover());
  EXPECT_EQ(folders().tools, std::string(1023, 't'));
  EXPECT_EQ(folders().application, application);
  EXPECT_EQ(folders().extras, application + "\\Extras");
  // "\Wizards" adds 8 characters: 1015 + 8 = 1023, the longest that fits. Extras comes to 1022.
  EXPECT_EQ(folders().wizards, application + "\\Wizards");
  EXPECT_EQ(folders().wizards.size(), 1023u);
  // "\Tutorial" adds 9, giving 1024; "\Color Inks" and "\Color Profiles" are longer still, so all
  // three stay empty.
  EXPECT_EQ(folders().tutorial, "");  // 1024 characters
  EXPECT_EQ(folders().color_inks, "");
  EXPECT_EQ(folders().color_profiles, "");
}

TEST(ReadRegistryString, ReadsWhatTheBufferHolds) {
  struct Case {
    std::string_view name;
    std::string stored;
    std::optional<std::string> expected;
  };
  // As the cases show, up to 1024 bytes are read and the text ends at the first NUL. Without a
  // NUL, 1023 characters are accepted but 1024 are not, which leaves no room for a terminator;
  // zero bytes read as "".
  const Case cases[] = {
      {"a string and its terminator", std::string("D:\\X\0", 5), "D:\\X"},
      {"1024 bytes with the terminator", std::string(1023, 'a') + '\0', std::string(1023, 'a')},
      {"1025 bytes", std::string(1024, 'a') + '\0', std::nullopt},
      {"no terminator", "D:\\X", "D:\\X"},
      {"1023 characters without a terminator", std::string(1023, 'a'), std::string(1023, 'a')},
      {"1024 characters without a terminator", std::string(1024, 'a'), std::nullopt},
      {"the text ends at the first NUL", std::string("a\0b\0", 4), "a"},
      {"no bytes at all", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRegistry registry;
    registry.SetBytes(kUser, "K", "V", c.stored);
    EXPECT_EQ(ReadRegistryString(kUser, "K", "V", 1024, registry.Reader()), c.expected);
  }
  // A registry holding no value at all reads as nullopt, unlike the zero-byte value above.
  FakeRegistry empty;
  EXPECT_EQ(ReadRegistryString(kUser, "K", "V", 1024, empty.Reader()), std::nullopt);
}

}  // namespace
}  // namespace qz
