// Reading registry values. One table runs on both backends over values that the system's
// registry editor wrote: under Wine it holds the system's own ANSI functions, natively
// the posix backend reading the text files that Wine wrote, so the emulation is held
// against Wine's own files and Wine's own answers.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "imported_registry.h"
#include "platform/registry.h"

namespace qz::platform {
namespace {

using test::ImportedRegistry;

std::u16string Repeated(char16_t c, std::size_t count) { return std::u16string(count, c); }

// Every value type the installer could have used, the escapes Wine writes, and values
// at the size limit. The machine's values are where a 32-bit installer's land on a 64-bit
// system, the 32-bit view (Software\Wow6432Node of the 64-bit view, which the 64-bit
// registry editor writes by that name). The keys are deleted first, so each run starts from
// this file alone.
std::u16string TestRegistryFile() {
  return u"Windows Registry Editor Version 5.00\n"
         u"\n"
         u"[-HKEY_LOCAL_MACHINE\\Software\\QZ Registry Test]\n"
         u"[-HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\QZ Registry Test]\n"
         u"[-HKEY_CURRENT_USER\\Software\\QZ Registry Test]\n"
         u"\n"
         u"[HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\QZ Registry Test\\Values]\n"
         u"\"Plain\"=\"D:\\\\Apps\\\\Orvane 7\\\\User\"\n"
         u"\"Empty\"=\"\"\n"
         u"\"Ansi\"=\"caf\u00e9 \u20ac5 \u0153\"\n"
         u"\"Quoted\"=\"a \\\"quoted\\\" word\"\n"
         u"\"Controls\"=hex(1):41,00,09,00,0a,00,0d,00,01,00,37,00,00,00\n"
         u"\"Expand\"=hex(2):25,00,41,00,25,00,5c,00,78,00,e9,00,61,00,00,00\n"
         u"\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
         u"\"Binary\"=hex:01,02,ff,00\n"
         u"\"LongBinary\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,"
         u"14,15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27\n"
         u"\"Number\"=dword:0000001f\n"
         u"\"Quad\"=hex(b):01,02,03,04,05,06,07,08\n"
         u"@=\"the default\"\n"
         u"\"Odd \\\"name\\\" \\\\ here\"=\"odd\"\n"
         u"\"Fits\"=\"" + Repeated(u'x', 1023) + u"\"\n"
         u"\"TooLong\"=\"" + Repeated(u'y', 1024) + u"\"\n"
         u"\n"
         u"[HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\QZ Registry Test\\Values\\Sub]key]\n"
         u"\"Inner\"=\"in the subkey\"\n"
         u"\n"
         u"[HKEY_LOCAL_MACHINE\\Software\\QZ Registry Test\\Values]\n"
         u"\"Plain\"=\"the 64-bit view's\"\n"
         u"\"Only64\"=\"written by a 64-bit installer\"\n"
         u"\n"
         u"[HKEY_CURRENT_USER\\Software\\QZ Registry Test\\Values]\n"
         u"\"Plain\"=\"C:\\\\Users\\\\me\\\\User\"\n";
}

constexpr std::string_view kValues = "Software\\QZ Registry Test\\Values";

struct ReadCase {
  std::string_view name = {};
  RegistryHive hive = RegistryHive::kLocalMachine;
  std::string_view key = kValues;
  std::string_view value_name = {};
  std::size_t max_bytes = 1024;
  std::optional<std::string> expected = std::nullopt;  // nothing: the value counts as missing
};

std::string Bytes(std::string_view text) { return std::string(text); }

TEST(ReadRegistryValue, GivesWhatTheAnsiReadGivesForWhatTheEditorWrote) {
  const ImportedRegistry imported(TestRegistryFile());
  // The test command installs Wine (tools/install-dependencies): without it the values
  // cannot be written, and the test fails rather than pass unchecked.
  ASSERT_EQ(imported.unavailable(), "");
  ASSERT_EQ(imported.failure(), "");

  const ReadCase cases[] = {
      {.name = "a string with its terminator", .value_name = "Plain",
       .expected = Bytes({"D:\\Apps\\Orvane 7\\User\0", 22})},
      {.name = "each hive has its own value", .hive = RegistryHive::kCurrentUser,
       .value_name = "Plain", .expected = Bytes({"C:\\Users\\me\\User\0", 17})},
      {.name = "names without regard to case", .key = "software\\qz REGISTRY test\\VALUES",
       .value_name = "pLAIN", .expected = Bytes({"D:\\Apps\\Orvane 7\\User\0", 22})},
      {.name = "the empty string", .value_name = "Empty", .expected = Bytes({"\0", 1})},
      {.name = "the ANSI code page", .value_name = "Ansi",
       .expected = Bytes({"caf\xE9 \x80" "5 \x9C\0", 10})},
      {.name = "quotes", .value_name = "Quoted", .expected = Bytes({"a \"quoted\" word\0", 16})},
      {.name = "control characters", .value_name = "Controls",
       .expected = Bytes({"A\t\n\r\x01" "7\0", 7})},
      {.name = "an expandable string, not expanded", .value_name = "Expand",
       .expected = Bytes({"%A%\\x\xE9" "a\0", 8})},
      {.name = "a multi-string", .value_name = "Multi", .expected = Bytes({"a\0b\0\0", 5})},
      {.name = "binary data", .value_name = "Binary", .expected = Bytes({"\x01\x02\xFF\0", 4})},
      {.name = "binary data over several lines", .value_name = "LongBinary",
       .expected = Bytes({"\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
                          "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f"
                          "\x20\x21\x22\x23\x24\x25\x26\x27", 40})},
      {.name = "a DWORD, little-endian", .value_name = "Number",
       .expected = Bytes({"\x1F\0\0\0", 4})},
      {.name = "another type, as stored", .value_name = "Quad",
       .expected = Bytes("\x01\x02\x03\x04\x05\x06\x07\x08")},
      {.name = "the default value", .value_name = "", .expected = Bytes({"the default\0", 12})},
      {.name = "a name with a quote and a backslash", .value_name = "Odd \"name\" \\ here",
       .expected = Bytes({"odd\0", 4})},
      {.name = "a value of exactly the size allowed", .value_name = "Fits",
       .expected = std::string(1023, 'x') + '\0'},
      {.name = "one byte too large", .value_name = "Fits", .max_bytes = 1023},
      {.name = "a larger value", .value_name = "TooLong"},
      {.name = "a key whose name holds a bracket",
       .key = "Software\\QZ Registry Test\\Values\\Sub]key", .value_name = "Inner",
       .expected = Bytes({"in the subkey\0", 14})},
      {.name = "a subkey's value is not its parent's", .value_name = "Inner"},
      {.name = "a key's value is not its parent's", .key = "Software\\QZ Registry Test",
       .value_name = "Plain"},
      {.name = "a missing value", .value_name = "Absent"},
      {.name = "a missing key", .key = "Software\\QZ Registry Test\\Absent", .value_name = "Plain"},
      {.name = "a key only the other hive has", .hive = RegistryHive::kCurrentUser,
       .key = "Software\\QZ Registry Test\\Values\\Sub]key", .value_name = "Inner"},
      {.name = "a machine value only the 64-bit view holds", .value_name = "Only64"},
      {.name = "the 32-bit view named by its place in the 64-bit view",
       .key = "Software\\Wow6432Node\\QZ Registry Test\\Values", .value_name = "Plain",
       .expected = Bytes({"D:\\Apps\\Orvane 7\\User\0", 22})},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadRegistryValue(c.hive, c.key, c.value_name, c.max_bytes), c.expected);
  }
}

}  // namespace
}  // namespace qz::platform
