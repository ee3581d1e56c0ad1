// The profile-file functions. One table of cases runs on both backends: under Wine it is
// held against the system's own functions, natively against the emulation. Each case
// starts from a file's text (or no file), makes one call, and checks what the call gives
// or, for a write, every byte of the file afterwards.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/profile.h"
#include "scratch_folder.h"

namespace qz::platform {
namespace {

using test::ReadText;
using test::ScratchFolder;
using test::WriteText;

enum class Call { kReadInt, kReadString, kWrite };

struct ProfileCase {
  std::string_view name = {};
  std::optional<std::string_view> file = std::nullopt;  // nothing: the file does not exist
  Call call = Call::kReadInt;
  std::string_view section = {};
  std::string_view key = {};
  std::string_view text = {};  // the default of a string read, the value of a write
  int default_int = 0;
  std::size_t buffer_size = 0;
  int expected_int = 0;
  // What a string read gives, or the whole file after a write.
  std::string_view expected_text = {};
  // Wine's writer parses the whole file and writes it back in its own layout: blank lines
  // dropped, every line "name=value" with CR LF. Where that changes bytes the write did
  // not touch, this is what Wine leaves; the emulation keeps the file as it was.
  std::optional<std::string_view> wine_rewritten = std::nullopt;
};

ProfileCase ReadInt(std::string_view name, std::optional<std::string_view> file,
                    std::string_view section, std::string_view key, int default_value,
                    int expected) {
  return {.name = name, .file = file, .call = Call::kReadInt, .section = section, .key = key,
          .default_int = default_value, .expected_int = expected};
}

// An integer value as the reader sees it in "[s]" "k=<value>", with the default 77.
ProfileCase IntValue(std::string_view name, std::string_view file, int expected) {
  return ReadInt(name, file, "s", "k", 77, expected);
}

ProfileCase ReadString(std::string_view name, std::optional<std::string_view> file,
                       std::string_view section, std::string_view key,
                       std::string_view default_value, std::size_t buffer_size,
                       std::string_view expected) {
  return {.name = name, .file = file, .call = Call::kReadString, .section = section, .key = key,
          .text = default_value, .buffer_size = buffer_size, .expected_text = expected};
}

ProfileCase Write(std::string_view name, std::optional<std::string_view> file,
                  std::string_view section, std::string_view key, std::string_view value,
                  std::string_view expected_file,
                  std::optional<std::string_view> wine_rewritten = std::nullopt) {
  return {.name = name, .file = file, .call = Call::kWrite, .section = section, .key = key,
          .text = value, .expected_text = expected_file, .wine_rewritten = wine_rewritten};
}

const ProfileCase kCases[] = {
    // Integers: the leading sign and digits, the default only when nothing is there.
    IntValue("IntPlain", "[s]\r\nk=391\r\n", 391),
    ReadInt("IntNamesIgnoreCase", "[Build]\r\nversion=391\r\n", "BUILD", "Version", 0, 391),
    ReadInt("IntMissingKey", "[s]\r\nj=1\r\n", "s", "k", 77, 77),
    ReadInt("IntMissingSection", "[t]\r\nk=1\r\n", "s", "k", -9, -9),
    ReadInt("IntMissingFile", std::nullopt, "s", "k", 77, 77),
    IntValue("IntEmptyValueGivesDefault", "[s]\r\nk=\r\n", 77),
    IntValue("IntBlankValueGivesDefault", "[s]\r\nk=   \r\n", 77),
    IntValue("IntLineWithoutEqualsGivesDefault", "[s]\r\nk\r\n", 77),
    IntValue("IntPlusSign", "[s]\r\nk=+5\r\n", 5),
    IntValue("IntBlanksSignAndTrailingText", "[s]\r\nk= -7x\r\n", -7),
    IntValue("IntNoDigitsGivesZero", "[s]\r\nk=abc\r\n", 0),
    IntValue("IntSignAloneGivesZero", "[s]\r\nk=-\r\n", 0),
    IntValue("IntBlankAfterSignGivesZero", "[s]\r\nk=- 5\r\n", 0),
    IntValue("IntLeadingZeroIsDecimal", "[s]\r\nk=010\r\n", 10),
    IntValue("IntHexPrefix", "[s]\r\nk=0x10\r\n", 16),
    IntValue("IntNegativeHex", "[s]\r\nk=-0x1f\r\n", -31),
    IntValue("IntUpperCaseHexPrefixIsNotOne", "[s]\r\nk=0X1f\r\n", 0),
    IntValue("IntOctalPrefix", "[s]\r\nk=0o17\r\n", 15),
    IntValue("IntBinaryPrefix", "[s]\r\nk=0b101\r\n", 5),
    IntValue("IntPrefixWithoutDigits", "[s]\r\nk=0x\r\n", 0),
    IntValue("IntWrapsAt32Bits", "[s]\r\nk=4294967295\r\n", -1),
    IntValue("IntPastIntMaxWraps", "[s]\r\nk=2147483648\r\n", -2147483647 - 1),
    IntValue("IntLongNumberWraps", "[s]\r\nk=99999999999\r\n", 1215752191),
    // Only the first 29 characters are read: the digits after them do not count.
    IntValue("IntReadThroughThirtyCharacters",
             "[s]\r\nk=123456789012345678901234567890123\r\n", 1849262357),
    IntValue("IntInQuotes", "[s]\r\nk=\"5\"\r\n", 5),

    // Strings: names without regard to case and blanks, values trimmed and cut.
    ReadString("StringNamesIgnoreCaseAndBlanks", "[ Status ]\r\n  CurStat  =  3 \t\r\n",
               "status", "CURSTAT", "d", 100, "3"),
    ReadString("StringQueryNamesTrimmed", "[s]\r\nk=v\r\n", " s ", " k ", "d", 100, "v"),
    ReadString("StringCutToBufferLessOne", "[s]\r\nk=abcdef\r\n", "s", "k", "d", 4, "abc"),
    ReadString("StringBufferOfOne", "[s]\r\nk=abcdef\r\n", "s", "k", "d", 1, ""),
    ReadString("StringValueWithEquals", "[s]\r\nk=a=b\r\n", "s", "k", "d", 100, "a=b"),
    ReadString("StringEmptyValueIsNotTheDefault", "[s]\r\nk=\r\n", "s", "k", "d", 100, ""),
    ReadString("StringLineWithoutEqualsGivesDefault", "[s]\r\nk\r\nj=1\r\n", "s", "k", "d", 100,
               "d"),
    ReadString("StringFirstOfRepeatedKeys", "[s]\r\nk=first\r\nk=second\r\n", "s", "k", "d", 100,
               "first"),
    ReadString("StringOnlyFirstOfRepeatedSections", "[s]\r\nk=1\r\n[S]\r\nj=2\r\n", "s", "j", "d",
               100, "d"),
    ReadString("StringKeyBeforeAnySection", "k=top\r\n[s]\r\nk=in\r\n", "", "k", "d", 100, "top"),
    ReadString("StringKeyInSectionNotTheTopOne", "k=top\r\n[s]\r\nk=in\r\n", "s", "k", "d", 100,
               "in"),
    ReadString("StringSemicolonLineIsAKey", "[s]\r\n;k=note\r\nk=v\r\n", "s", "k", "d", 100, "v"),
    ReadString("StringTextAfterSectionBracket", "[s] note\r\nk=v\r\n", "s", "k", "d", 100, "v"),
    ReadString("StringUnclosedBracketIsNoSection", "[s]\r\n[x\r\nk=v\r\n", "s", "k", "d", 100, "v"),
    ReadString("StringLfLineEnds", "[s]\nj=1\nk=lf\n", "s", "k", "d", 100, "lf"),
    ReadString("StringCrLineEnds", "[s]\rj=1\rk=cr\r", "s", "k", "d", 100, "cr"),
    ReadString("StringLastLineWithoutLineEnd", "[s]\r\nk=v", "s", "k", "d", 100, "v"),
    ReadString("StringUtf8MarkBeforeFirstSection", "\xEF\xBB\xBF[s]\r\nk=v\r\n", "s", "k", "d", 100,
               "v"),
    ReadString("StringMissingFileGivesDefault", std::nullopt, "General", "Command", "Orvane7.exe",
               2000, "Orvane7.exe"),
    // Quotes: one matching pair around the whole value goes.
    ReadString("StringDoubleQuotes", "[s]\r\nk=\"quoted\"\r\n", "s", "k", "d", 100, "quoted"),
    ReadString("StringSingleQuotes", "[s]\r\nk='quoted'\r\n", "s", "k", "d", 100, "quoted"),
    ReadString("StringQuotesKeepInnerBlanks", "[s]\r\nk= \" sp \" \r\n", "s", "k", "d", 100, " sp "),
    ReadString("StringOnlyOnePairOfQuotes", "[s]\r\nk=\"\"x\"\"\r\n", "s", "k", "d", 100, "\"x\""),
    ReadString("StringEmptyQuotes", "[s]\r\nk=\"\"\r\n", "s", "k", "d", 100, ""),
    ReadString("StringLoneQuote", "[s]\r\nk=\"\r\n", "s", "k", "d", 100, "\""),
    ReadString("StringUnbalancedQuote", "[s]\r\nk=\"open\r\n", "s", "k", "d", 100, "\"open"),
    ReadString("StringMismatchedQuotes", "[s]\r\nk=\"mixed'\r\n", "s", "k", "d", 100, "\"mixed'"),
    ReadString("StringQuotedValueCut", "[s]\r\nk=\"abcdef\"\r\n", "s", "k", "d", 4, "abc"),
    // The closing quote is dropped after the cut: a quoted value that just fills the
    // buffer loses its last character as well.
    ReadString("StringQuotedValueFillingBuffer", "[s]\r\nk=\"ab\"\r\n", "s", "k", "d", 3, "a"),
    ReadString("StringEmptyQuotesBufferOfOne", "[s]\r\nk=\"\"\r\n", "s", "k", "d", 1, ""),
    // The default: trailing spaces go (tabs stay, and the first character always stays),
    // quotes go, and it is cut like a value.
    ReadString("DefaultTrailingSpacesDropped", "[s]\r\n", "s", "k", "defa  ", 100, "defa"),
    ReadString("DefaultLeadingSpacesKept", "[s]\r\n", "s", "k", "  defa  ", 100, "  defa"),
    ReadString("DefaultTrailingTabKept", "[s]\r\n", "s", "k", "defa\t", 100, "defa\t"),
    ReadString("DefaultOfBlanksKeepsOne", "[s]\r\n", "s", "k", "   ", 100, " "),
    ReadString("DefaultSpacesDroppedBeforeTheCut", "[s]\r\n", "s", "k", "ab  cd", 5, "ab  "),
    ReadString("DefaultCut", "[s]\r\n", "s", "k", "defaultlong", 4, "def"),
    ReadString("DefaultQuotesDropped", "[s]\r\n", "s", "k", "\"q\"  ", 100, "q"),
    ReadString("DefaultEmpty", "[s]\r\n", "s", "k", "", 100, ""),

    // Writes: the value replaced in place, a new key at the end of its section, a new
    // section after the existing content; CR LF for every line written.
    Write("WriteReplacesInPlace", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n", "A", "X", "changed",
          "[a]\r\nx=changed\r\n[b]\r\ny=2\r\n"),
    Write("WriteReplacesFirstOfRepeatedKeys", "[a]\r\nx=1\r\nx=2\r\n", "a", "x", "3",
          "[a]\r\nx=3\r\nx=2\r\n"),
    Write("WriteReplacesLineWithBlanks", "[a]\r\n  x  =  1  \r\n[b]\r\n", "a", "x", "2",
          "[a]\r\nx=2\r\n[b]\r\n"),
    Write("WriteReplacesLineWithoutEquals", "[a]\r\nx=1\r\nlone\r\n[b]\r\n", "a", "lone", "v",
          "[a]\r\nx=1\r\nlone=v\r\n[b]\r\n"),
    Write("WriteSameValueKeepsFile", "[a]\r\nx=1\r\n", "a", "x", "1", "[a]\r\nx=1\r\n"),
    Write("WriteAddsKeyAtEndOfSection", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n", "a", "new", "v",
          "[a]\r\nx=1\r\nnew=v\r\n[b]\r\ny=2\r\n"),
    Write("WriteAddsKeyAfterLineWithoutEquals", "[a]\r\nx=1\r\nlone\r\n[b]\r\n", "a", "new", "v",
          "[a]\r\nx=1\r\nlone\r\nnew=v\r\n[b]\r\n"),
    Write("WriteAddsKeyToEmptySection", "[a]\r\n[b]\r\ny=2\r\n", "a", "new", "v",
          "[a]\r\nnew=v\r\n[b]\r\ny=2\r\n"),
    Write("WriteAddsKeyAfterLastLineWithoutLineEnd", "[a]\r\nx=1", "a", "y", "v",
          "[a]\r\nx=1\r\ny=v\r\n"),
    Write("WriteAddsKeyUnderHeaderWithoutLineEnd", "[a]", "a", "x", "v", "[a]\r\nx=v\r\n"),
    Write("WriteAddsKeyToFirstOfRepeatedSections", "[a]\r\nx=1\r\n[A]\r\ny=1\r\n", "a", "y", "2",
          "[a]\r\nx=1\r\ny=2\r\n[A]\r\ny=1\r\n"),
    Write("WriteAddsKeyBeforeAnySection", "[a]\r\nx=1\r\n", "", "y", "v",
          "y=v\r\n[a]\r\nx=1\r\n"),
    Write("WriteKeyBeforeAnySectionIsNotInSection", "k=top\r\n[a]\r\nx=1\r\n", "a", "k", "v",
          "k=top\r\n[a]\r\nx=1\r\nk=v\r\n"),
    Write("WriteAddsSectionAtEnd", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n", "Status", "CurStat", "3",
          "[a]\r\nx=1\r\n[b]\r\ny=2\r\n[Status]\r\nCurStat=3\r\n"),
    Write("WriteAddsSectionAfterLastLineWithoutLineEnd", "[a]\r\nx=1", "c", "z", "3",
          "[a]\r\nx=1\r\n[c]\r\nz=3\r\n"),
    Write("WriteCreatesMissingFile", std::nullopt, "Status", "CurStat", "4",
          "[Status]\r\nCurStat=4\r\n"),
    Write("WriteIntoEmptyFile", "", "s", "k", "v", "[s]\r\nk=v\r\n"),
    Write("WriteEmptyValue", "[a]\r\nx=1\r\n", "a", "y", "", "[a]\r\nx=1\r\ny=\r\n"),
    // The writer drops leading blanks of what it writes, and keeps trailing ones.
    Write("WriteDropsLeadingBlanksOfValue", "[a]\r\nx=1\r\n", "a", "x", " padded ",
          "[a]\r\nx=padded \r\n"),
    Write("WriteDropsLeadingBlanksOfNames", "[a]\r\nx=1\r\n", " c ", " y ", "v",
          "[a]\r\nx=1\r\n[c ]\r\ny =v\r\n"),
    Write("WriteValueWithQuotesAsGiven", "[a]\r\nx=1\r\n", "a", "x", "\"q\"", "[a]\r\nx=\"q\"\r\n"),
    // Bytes the write does not touch stay as they were.
    Write("WriteKeepsBlankLineBetweenSections", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n", "a", "new", "v",
          "[a]\r\nx=1\r\nnew=v\r\n\r\n[b]\r\ny=2\r\n", "[a]\r\nx=1\r\nnew=v\r\n[b]\r\ny=2\r\n"),
    Write("WriteKeepsTrailingBlankLines", "[a]\r\nx=1\r\n\r\n", "c", "z", "3",
          "[a]\r\nx=1\r\n\r\n[c]\r\nz=3\r\n", "[a]\r\nx=1\r\n[c]\r\nz=3\r\n"),
    Write("WriteKeepsLfLineEnds", "[a]\nx=1\n[b]\ny=2\n", "a", "x", "9", "[a]\nx=9\n[b]\ny=2\n",
          "[a]\r\nx=9\r\n[b]\r\ny=2\r\n"),
    Write("WriteKeepsOtherLinesAsWritten", "[a] ; note\r\n x = 1 \r\n[b]\r\ny=2\r\n", "b", "y", "3",
          "[a] ; note\r\n x = 1 \r\n[b]\r\ny=3\r\n", "[a]\r\nx=1\r\n[b]\r\ny=3\r\n"),
};

// Test names show the case's name rather than its bytes.
void PrintTo(const ProfileCase& c, std::ostream* out) { *out << c.name; }

class ProfileTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileTest, BehavesAsTheSystem) {
  const ProfileCase& c = GetParam();
  ScratchFolder folder;
  const std::string path = folder / "test.ini";
  if (c.file) WriteText(path, *c.file);

  switch (c.call) {
    case Call::kReadInt:
      EXPECT_EQ(ReadProfileInt(c.section, c.key, c.default_int, path), c.expected_int);
      break;
    case Call::kReadString:
      EXPECT_EQ(ReadProfileString(c.section, c.key, c.text, c.buffer_size, path),
                c.expected_text);
      break;
    case Call::kWrite: {
      EXPECT_TRUE(WriteProfileString(c.section, c.key, c.text, path));
#ifdef _WIN32
      const std::string_view expected = c.wine_rewritten.value_or(c.expected_text);
#else
      const std::string_view expected = c.expected_text;
#endif
      EXPECT_EQ(ReadText(path), expected);
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The updater's own sequence on its parameter file: a failed run writes CurStat "4" and
// its ErrorCode; a later successful run changes CurStat in place and leaves ErrorCode.
TEST(ProfileWriteTest, StatusOfTwoRunsInTheParameterFile) {
  ScratchFolder folder;
  const std::string path = folder / "QZUpdate.ini";
  WriteText(path, "[Build]\r\nversion=391\r\n[Params]\r\nSuccess=ok\r\n");

  ASSERT_TRUE(WriteProfileString("Status", "CurStat", "4", path));
  ASSERT_TRUE(WriteProfileString("Status", "ErrorCode", "-1", path));
  ASSERT_TRUE(WriteProfileString("Status", "CurStat", "3", path));

  EXPECT_EQ(ReadText(path),
            "[Build]\r\nversion=391\r\n[Params]\r\nSuccess=ok\r\n"
            "[Status]\r\nCurStat=3\r\nErrorCode=-1\r\n");
  EXPECT_EQ(ReadProfileInt("status", "errorcode", 0, path), -1);
  EXPECT_EQ(ReadProfileInt("Build", "version", 0, path), 391);
}

TEST(ProfileWriteTest, IntoMissingFolderFails) {
  ScratchFolder folder;
  const std::string path = folder / "missing\\QZUpdate.ini";
  EXPECT_FALSE(WriteProfileString("Status", "CurStat", "3", path));
  EXPECT_EQ(LastError(), kErrorPathNotFound);
  EXPECT_EQ(ReadProfileString("Status", "CurStat", "none", 10, path), "none");
}

// The profile functions open their file as the system's do: for reading (and writing, for
// a write), sharing reading and writing. A handle that denies what they ask fails the
// call with a sharing violation: a read gives the default, a write gives false and leaves
// the file as it was. A read made before the handle was opened changes nothing.
TEST(ProfileSharingTest, HandleThatDeniesSharingFailsTheCall) {
  struct Case {
    const char* name;
    OpenMode held;
    bool reads;   // whether reads still see the file
    bool writes;  // whether a write still works
  };
  const Case cases[] = {
      {"held without sharing", OpenMode::kReadExclusiveExisting, false, false},
      {"held for writing, sharing reading", OpenMode::kReadWriteShareReadExisting, true, false},
  };
  constexpr std::string_view kText = "[s]\r\nk=value\r\nn=5\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string path = folder / "held.ini";
    WriteText(path, kText);
    ASSERT_EQ(ReadProfileString("s", "k", "default", 100, path), "value");

    const FileHandle held = OpenFile(path, c.held);
    ASSERT_TRUE(held.valid());
    EXPECT_EQ(ReadProfileString("s", "k", "default", 100, path), c.reads ? "value" : "default");
    if (!c.reads) {
      EXPECT_EQ(LastError(), kErrorSharingViolation);
    }
    EXPECT_EQ(ReadProfileInt("s", "n", 7, path), c.reads ? 5 : 7);
    if (!c.reads) {
      EXPECT_EQ(LastError(), kErrorSharingViolation);
    }
    EXPECT_EQ(WriteProfileString("s", "k", "changed", path), c.writes);
    if (!c.writes) {
      EXPECT_EQ(LastError(), kErrorSharingViolation);
    }
    EXPECT_TRUE(CloseFile(held));

    EXPECT_EQ(ReadText(path), kText);
    EXPECT_TRUE(WriteProfileString("s", "k", "changed", path)) << "once the handle is closed";
    EXPECT_EQ(ReadProfileString("s", "k", "default", 100, path), "changed");
  }
}

// Changes made to the file other than through the profile functions are seen by the very
// next call, whatever they keep of the file (its size, its name, the moment it was
// written), and a write starts from the file as it is.
TEST(ProfileChangeTest, ChangeMadeElsewhereIsSeenAtOnce) {
  struct Case {
    const char* name;
    std::string_view changed_text;  // empty: the file is deleted
    bool by_rename;                 // the new text comes as another file renamed into place
    const char* expected;
  };
  const Case cases[] = {
      {"same size, in place", "[s]\r\nk=2\r\n", false, "2"},
      {"longer", "[s]\r\nk=222\r\n", false, "222"},
      {"shorter", "[s]\r\nk=\r\n", false, ""},
      {"same size, renamed into place", "[s]\r\nk=3\r\n", true, "3"},
      {"deleted", "", false, "gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string path = folder / "changing.ini";
    WriteText(path, "[s]\r\nk=1\r\n");
    ASSERT_EQ(ReadProfileString("s", "k", "gone", 100, path), "1");
    if (c.changed_text.empty()) {
      ASSERT_TRUE(DeleteFile(path));
    } else if (c.by_rename) {
      WriteText(folder / "next.ini", c.changed_text);
      ASSERT_TRUE(DeleteFile(path));
      ASSERT_TRUE(MoveFile(folder / "next.ini", path));
    } else {
      WriteText(path, c.changed_text);
    }
    EXPECT_EQ(ReadProfileString("s", "k", "gone", 100, path), c.expected);
  }
}

TEST(ProfileChangeTest, RapidSameSizeChangesAreEachSeen) {
  ScratchFolder folder;
  const std::string path = folder / "counter.ini";
  // Each change comes right after a read, within the same tick of the clock that stamps
  // the file: only the bytes tell the versions apart.
  for (int value = 0; value < 10; ++value) {
    WriteText(path, "[s]\r\nk=" + std::to_string(value) + "\r\n");
    EXPECT_EQ(ReadProfileInt("s", "k", -1, path), value);
    EXPECT_TRUE(WriteProfileString("s", "k", std::to_string(value + 10), path));
    EXPECT_EQ(ReadProfileInt("s", "k", -1, path), value + 10);
  }
}

TEST(ProfileChangeTest, WriteStartsFromTheFileAsItIsNow) {
  ScratchFolder folder;
  const std::string path = folder / "QZUpdate.ini";
  WriteText(path, "[Status]\r\nCurStat=1\r\n");
  ASSERT_EQ(ReadProfileInt("Status", "CurStat", 0, path), 1);
  WriteText(path, "[Status]\r\nCurStat=1\r\n[Other]\r\nx=9\r\n");
  ASSERT_TRUE(WriteProfileString("Status", "CurStat", "3", path));
  EXPECT_EQ(ReadText(path), "[Status]\r\nCurStat=3\r\n[Other]\r\nx=9\r\n");
}

}  // namespace
}  // namespace qz::platform
