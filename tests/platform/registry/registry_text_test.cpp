// The posix backend's reading of Wine's registry files, over small registry texts: the
// forms Wine writes, the names it matches, and what the ANSI read makes of the stored
// data. (The table in registry_test.cpp holds the same code against files Wine wrote.)
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "host_folder.h"
#include "platform/posix/parsers/ansi_code_page.h"
#include "platform/posix/parsers/registry_text.h"
#include "platform/registry.h"

namespace qz::platform::posix {
namespace {

using namespace std::string_literals;
using test::HostFolder;
using test::PrefixOverride;

// The header Wine puts at the top of a registry file. Its "#arch=win64" marks a 64-bit prefix,
// which makes the machine's Software key be read under Wow6432Node. A text without this header
// yields no value, as the "file without the registry header" case shows.
constexpr std::string_view kHeader =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n"
    "#arch=win64\n"
    "\n";

// Adds the header to the body, so each case writes only its key sections and value lines.
std::string File(std::string_view body) { return std::string(kHeader) + std::string(body); }

std::string Utf16(std::u16string_view text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// Builds the value a string line parses to: the text plus one NUL unit, as UTF-16LE bytes.
// String(u"d") gives {kRegistryString, "d\0\0\0"}. For a multi-string the text already ends in its
// own NUL, and the added one makes the double NUL at the end.
StoredRegistryValue String(std::u16string_view text, std::uint32_t type = kRegistryString) {
  return {type, Utf16(std::u16string(text) + u'\0')};
}

// The defaults name the value that most cases look up. A case that sets only its name and text
// therefore expects nothing found, since expected stays nullopt.
struct FindCase {
  std::string_view name = {};
  std::string text = {};
  std::string_view key = "Software\\Tormel\\Orvane 7\\Tools";
  std::string_view value_name = "Tools_Dir";
  std::optional<StoredRegistryValue> expected = std::nullopt;
};

TEST(FindRegistryValue, ReadsTheFormsWineWrites) {
  // A key line as Wine writes it. The path has doubled backslashes and a number follows the
  // bracket. The "#time=" line under it must be skipped rather than read as a value.
  const std::string tools = "[Software\\\\Tormel\\\\Orvane 7\\\\Tools] 1700000000\n#time=1d9\n";
  // Octal escapes take at most three digits, so "\0017" is 0x01 followed by '7'. Hex escapes take
  // at most four hex digits, so "\x20ac" is U+20AC and "\x00e9a" is U+00E9 followed by 'a'. A
  // "hex(n):" type number is kept as given, so hex(0) gives type 0 with empty data. The cases
  // after "a path that starts with a separator" expect nothing. These are subkeys, parents, names
  // that match only at the start, a value before any key, and malformed data.
  const FindCase cases[] = {
      {.name = "a string", .text = File(tools + "\"Tools_Dir\"=\"D:\\\\Orvane\\\\Tools\"\n"),
       .expected = String(u"D:\\Orvane\\Tools")},
      {.name = "CR LF line ends", .text = File(tools + "\"Tools_Dir\"=\"D:\\\\T\"\r\n"),
       .expected = String(u"D:\\T")},
      {.name = "letter escapes",
       .text = File(tools + "\"Tools_Dir\"=\"\\a\\b\\e\\f\\n\\r\\t\\v\\\"\\\\\"\n"),
       .expected = String(u"\a\b\x1B\f\n\r\t\v\"\\")},
      {.name = "octal escapes, padded before a digit",
       .text = File(tools + "\"Tools_Dir\"=\"\\0017\\1z\\37\\0\"\n"),
       .expected = String(std::u16string(u"\x01" u"7\x01z\x1F") + u'\0')},
      {.name = "hex escapes, padded before a hex digit",
       .text = File(tools + "\"Tools_Dir\"=\"caf\\xe9 \\x20ac\\x00e9a\"\n"),
       .expected = String(u"caf\u00e9 \u20ac\u00e9a")},
      {.name = "an expandable string", .text = File(tools + "\"Tools_Dir\"=str(2):\"%A%\\\\x\"\n"),
       .expected = String(u"%A%\\x", kRegistryExpandString)},
      {.name = "a multi-string", .text = File(tools + "\"Tools_Dir\"=str(7):\"a\\0b\\0\"\n"),
       .expected = String(std::u16string(u"a\0b\0", 4), kRegistryMultiString)},
      {.name = "a DWORD", .text = File(tools + "\"Tools_Dir\"=dword:0000001f\n"),
       .expected = StoredRegistryValue{kRegistryDword, std::string("\x1F\0\0\0", 4)}},
      {.name = "binary data", .text = File(tools + "\"Tools_Dir\"=hex:01,ff,00\n"),
       .expected = StoredRegistryValue{kRegistryBinary, std::string("\x01\xFF\0", 3)}},
      {.name = "hex data of a type, over continued lines",
       .text = File(tools + "\"Tools_Dir\"=hex(1):41,00,\\\n  42,00,\\\n  00,00\n"),
       .expected = String(u"AB")},
      {.name = "a string stored without its terminator",
       .text = File(tools + "\"Tools_Dir\"=hex(1):41,00,42,00\n"),
       .expected = StoredRegistryValue{kRegistryString, "A\0B\0"s}},
      {.name = "empty hex data", .text = File(tools + "\"Tools_Dir\"=hex(0):\n"),
       .expected = StoredRegistryValue{0, ""}},
      {.name = "the default value", .text = File(tools + "@=\"d\"\n\"Other\"=\"o\"\n"),
       .value_name = "", .expected = String(u"d")},
      {.name = "a name with escapes",
       .text = File(tools + "\"Odd \\\"name\\\" \\\\\"=\"v\"\n"),
       .value_name = "Odd \"name\" \\", .expected = String(u"v")},
      {.name = "names without regard to case",
       .text = File("[SOFTWARE\\\\tormel\\\\ORVANE 7\\\\tools] 1\n\"TOOLS_dir\"=\"v\"\n"),
       .expected = String(u"v")},
      {.name = "Latin-1 letters without regard to case",
       .text = File("[Software\\\\Caf\\xc9] 1\n\"N\\xe9\"=\"v\"\n"),
       .key = "Software\\Caf\xE9", .value_name = "N\xC9", .expected = String(u"v")},
      {.name = "a key name with an escaped bracket",
       .text = File("[Software\\\\Sub\\]key] 1\n\"V\"=\"v\"\n"), .key = "Software\\Sub]key",
       .value_name = "V", .expected = String(u"v")},
      {.name = "doubled and trailing separators in the path asked for",
       .text = File(tools + "\"Tools_Dir\"=\"v\"\n"),
       .key = "Software\\\\Tormel\\Orvane 7\\Tools\\", .expected = String(u"v")},
      {.name = "a path that starts with a separator",
       .text = File(tools + "\"Tools_Dir\"=\"v\"\n"), .key = "\\Software\\Tormel\\Orvane 7\\Tools"},
      {.name = "the last of a value written twice",
       .text = File(tools + "\"Tools_Dir\"=\"one\"\n\n[Software\\\\Other] 1\n" +
                    "\"Tools_Dir\"=\"x\"\n\n" + tools + "\"Tools_Dir\"=\"two\"\n"),
       .expected = String(u"two")},
      {.name = "a value of a subkey",
       .text = File("[Software\\\\Tormel\\\\Orvane 7\\\\Tools\\\\Sub] 1\n\"Tools_Dir\"=\"v\"\n")},
      {.name = "a value of the parent key",
       .text = File("[Software\\\\Tormel\\\\Orvane 7] 1\n\"Tools_Dir\"=\"v\"\n")},
      {.name = "a key whose name only starts alike",
       .text = File("[Software\\\\Tormel\\\\Orvane 7\\\\Tools2] 1\n\"Tools_Dir\"=\"v\"\n")},
      {.name = "a value whose name only starts alike",
       .text = File(tools + "\"Tools_Dir2\"=\"v\"\n")},
      {.name = "a value line before any key", .text = File("\"Tools_Dir\"=\"v\"\n")},
      {.name = "a file without the registry header",
       .text = tools + "\"Tools_Dir\"=\"v\"\n"},
      {.name = "data in no known form", .text = File(tools + "\"Tools_Dir\"=qword:1\n")},
      {.name = "an unterminated string", .text = File(tools + "\"Tools_Dir\"=\"v\n")},
      {.name = "a hex byte of one digit", .text = File(tools + "\"Tools_Dir\"=hex:1,02\n")},
  };
  for (const FindCase& c : cases) {
    // The trace names the failing case, because every case shares this one expectation.
    SCOPED_TRACE(c.name);
    // FindRegistryValue parses the whole file text on each call. It returns std::nullopt when no
    // value of that key and name is found.
    EXPECT_EQ(FindRegistryValue(c.text, c.key, c.value_name), c.expected);
  }
}

TEST(Utf16LeToAnsi, MapsToWindows1252) {
  // ASCII, including DEL, passes through unchanged.
  EXPECT_EQ(Utf16LeToAnsi(Utf16(u"Az~\u007f")), "Az~\x7F");
  // From U+00A0 to U+00FF the Windows-1252 byte equals the code point.
  EXPECT_EQ(Utf16LeToAnsi(Utf16(u"\u00a0\u00e9\u00ff")), "\xA0\xE9\xFF");
  // Between 0x80 and 0x9F, Windows-1252 holds typographic characters. So U+20AC maps to 0x80 and
  // U+2122 maps to 0x99, not to their code points.
  EXPECT_EQ(Utf16LeToAnsi(Utf16(u"\u20ac\u0153\u0178\u2122")), "\x80\x9C\x9F\x99");
  // The bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D stand for the control characters of the same
  // code; the other C1 controls and characters beyond the code page become "?".
  EXPECT_EQ(Utf16LeToAnsi(Utf16(u"\u0081\u0080\u009f\u0100\u03b1")), "\x81????");
  // Each half of a surrogate pair is a character the code page lacks.
  EXPECT_EQ(Utf16LeToAnsi(Utf16(u"\U0001F600x")), "??x");
  // An odd last byte is no character.
  EXPECT_EQ(Utf16LeToAnsi(std::string("A\0B", 3)), "A");
  // The reverse mapping of one ANSI byte to a UTF-16 unit, checked for a byte in the 0x80–0x9F
  // block and one above it.
  EXPECT_EQ(AnsiToUtf16('\x80'), u'\u20ac');
  EXPECT_EQ(AnsiToUtf16('\xE9'), u'\u00e9');
}

// ReadRegistryValue over a prefix whose registry files the test writes.
class ReadRegistryValueFromPrefix : public ::testing::Test {
 protected:
  // Binary mode keeps "\r\n" and the bytes above 0x7F exactly as given. The temporary stream is
  // closed at the end of the statement, so the file is complete before the read that follows.
  void Write(std::string_view file_name, const std::string& text) {
    std::ofstream(prefix_.path() + "/" + std::string(file_name), std::ios::binary) << text;
  }

  HostFolder prefix_;
  // Declared after prefix_ so it is built once the folder exists and its path can be passed.
  // Through it, ReadRegistryValue reads this folder's system.reg and user.reg, as the tests below
  // show.
  PrefixOverride redirect_{prefix_.path()};
};

TEST_F(ReadRegistryValueFromPrefix, ReadsEachHiveFromItsFileAsTheAnsiReadGivesIt) {
  // The machine values sit under Wow6432Node because File's header says win64. Each value has a
  // different stored type, to show how the ANSI read treats each one.
  Write("system.reg", File("[Software\\\\Wow6432Node\\\\T] 1\n\"S\"=\"caf\\xe9\"\n\"E\"=str(2):\"%x%\"\n"
                           "\"M\"=str(7):\"a\\0\"\n\"B\"=hex:41,00,42,00\n\"D\"=dword:01020304\n"
                           "\"U\"=hex(1):41,00,42,00\n\"O\"=hex(1):41,00,42\n"));
  Write("user.reg", File("[Software\\\\T] 1\n\"S\"=\"user\"\n"));
  constexpr auto kMachine = RegistryHive::kLocalMachine;
  // "café" is stored as UTF-16 with its terminator. The read converts it to Windows-1252, which
  // gives 5 bytes that end in one NUL.
  EXPECT_EQ(ReadRegistryValue(kMachine, "Software\\T", "S", 1024), std::string("caf\xE9\0", 5));
  EXPECT_EQ(ReadRegistryValue(RegistryHive::kCurrentUser, "Software\\T", "S", 1024),
            std::string("user\0", 5));
  EXPECT_EQ(ReadRegistryValue(kMachine, "Software\\T", "E", 1024), std::string("%x%\0", 4));
  // "a\0" stored with the terminator String adds becomes a, NUL, NUL. Each UTF-16 unit becomes one
  // byte.
  EXPECT_EQ(ReadRegistryValue(kMachine, "Software\\T", "M", 1024), std::string("a\0\0", 3));
  // Binary data that happens to look like UTF-16 stays as it is.
  EXPECT_EQ(ReadRegistryValue(kMachine, "Software\\T", "B", 1024), std::string("A\0B\0", 4));
  // "dword:01020304" is stored little-endian, so the four bytes come out as 04 03 02 01.
  EXPECT_EQ(ReadRegistryValue(kMachine, "Software\\T", "D", 1024), "\x04\x03\x02\x01");
  // A string without a terminator comes without one; an odd last byte is dropped.
  EXPECT_EQ(ReadRegistryValue(kMachine, "Software\\T", "U", 1024), "AB");
  // hex(1):41,00,42 has three bytes. The odd 0x42 is no full unit, so only "A" is left.
  EXPECT_EQ(ReadRegistryValue(kMachine, "Software\\T", "O", 1024), "A");
}

TEST_F(ReadRegistryValueFromPrefix, RefusesAValueLargerThanAllowedAfterConversion) {
  // Stored as 10 bytes of UTF-16, read as 5 ANSI bytes: the limit counts what the read gives.
  Write("system.reg", File("[Software\\\\Wow6432Node\\\\T] 1\n\"S\"=\"abcd\"\n"));
  // The limit is compared against the converted length. A limit of 5 takes the 5 ANSI bytes even
  // though the stored data is 10 bytes.
  EXPECT_EQ(ReadRegistryValue(RegistryHive::kLocalMachine, "Software\\T", "S", 5),
            std::string("abcd\0", 5));
  // One byte under the converted length gives no value at all, not a shortened one.
  EXPECT_EQ(ReadRegistryValue(RegistryHive::kLocalMachine, "Software\\T", "S", 4), std::nullopt);
}

// The machine's Software key is read where a 32-bit installer's values are, as the Windows
// build reads it with KEY_WOW64_32KEY (the table of registry_test.cpp holds both against
// Wine): in a 64-bit prefix its Wow6432Node, in a 32-bit one the key itself.
TEST_F(ReadRegistryValueFromPrefix, ReadsTheMachinesSoftwareInTheThirtyTwoBitView) {
  // The machine file holds both views of Software\T with different values, plus a key outside
  // Software. This lets each case show which view the read took.
  const std::string keys =
      "[Software\\\\T] 1\n\"S\"=\"64\"\n\"Only64\"=\"64\"\n"
      "[Software\\\\Wow6432Node\\\\T] 1\n\"S\"=\"32\"\n"
      "[System\\\\T] 1\n\"S\"=\"system\"\n";
  // user.reg has only the 64-bit-style path. This shows that the current user's Software is read
  // directly.
  Write("user.reg", File("[Software\\\\T] 1\n\"S\"=\"user\"\n"));
  struct ViewCase {
    std::string_view name;
    std::string_view architecture;
    RegistryHive hive;
    std::string_view key;
    std::string_view value_name;
    std::optional<std::string> expected;
  };
  constexpr auto kMachine = RegistryHive::kLocalMachine;
  const ViewCase cases[] = {
      {"a 64-bit prefix: the 32-bit view", "win64", kMachine, "Software\\T", "S", std::string("32\0", 3)},
      {"without regard to case", "win64", kMachine, "SOFTWARE\\t", "S", std::string("32\0", 3)},
      {"a value only the 64-bit view holds", "win64", kMachine, "Software\\T", "Only64", std::nullopt},
      {"the 32-bit view by its name", "win64", kMachine, "Software\\Wow6432Node\\T", "S",
       std::string("32\0", 3)},
      {"a key outside Software has one view", "win64", kMachine, "System\\T", "S",
       std::string("system\0", 7)},
      {"the user's Software has one view", "win64", RegistryHive::kCurrentUser, "Software\\T", "S",
       std::string("user\0", 5)},
      {"a 32-bit prefix has one view", "win32", kMachine, "Software\\T", "S", std::string("64\0", 3)},
  };
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The header is built by hand here, not with File, because File always writes win64 and each
    // case sets its own architecture.
    Write("system.reg", "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=" +
                            std::string(c.architecture) + "\n\n" + keys);
    // The file is rewritten before every read, so each case sees only its own architecture line.
    EXPECT_EQ(ReadRegistryValue(c.hive, c.key, c.value_name, 1024), c.expected);
  }
}

TEST_F(ReadRegistryValueFromPrefix, FindsNothingWithoutTheHiveFile) {
  // Only system.reg exists. The current user's hive has no file, so the read finds nothing even
  // though the same key and value exist in the machine file.
  Write("system.reg", File("[Software\\\\T] 1\n\"S\"=\"v\"\n"));
  EXPECT_EQ(ReadRegistryValue(RegistryHive::kCurrentUser, "Software\\T", "S", 1024), std::nullopt);
}

}  // namespace
}  // namespace qz::platform::posix
