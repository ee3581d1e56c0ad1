// The package tool: a description becomes the manifest, the parameter file and a payload
// whose records the updater splits, expands and applies back into the described files.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "apply/delta_patch.h"
#include "apply/file_slot.h"
#include "package/payload_split.h"
#include "package_contents.h"
#include "package_description.h"
#include "package_test_support.h"
#include "platform/lz.h"
#include "recording_ui.h"
#include "scratch_folder.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;
namespace tool = qz::package_tool;

// Sections out of their stored order, "Template" and "Help" among them (walked in the
// other order than stored), a section given twice, names in other letter case, every
// action, a Dest with a blank and one with a leading backslash.
constexpr std::string_view kDescription = R"(# a small package
build 391
command "C:\Program Files\Orvane\Orvane7.exe" /updated

section Help
replace Orvane.hlp   new/Orvane.hlp
section Template
delete  Old.tpl
section Core
replace Orvane7.exe  ${EXE}
patch   Lib.dll      old/Lib.dll new/Lib.dll
section filters
delete  \Presets\Old.ini
replace "Presets\New One.ini"  "new/New One.ini"
section Core
replace Late.txt     new/Late.txt
)";

const tool::Definitions kDefinitions{{"EXE", "made/Orvane7.exe"}};

std::map<std::string, Bytes> SourceFiles() {
  Bytes old_library(3000);
  for (std::size_t i = 0; i < old_library.size(); ++i) old_library[i] = static_cast<std::uint8_t>(i * 31 % 251);
  Bytes new_library = old_library;
  new_library[1000] ^= 0xFF;
  new_library.insert(new_library.begin() + 2000, {'n', 'e', 'w'});
  return {
      {"made/Orvane7.exe", ToBytes("MZ the main executable")},
      {"old/Lib.dll", old_library},
      {"new/Lib.dll", new_library},
      {"new/Late.txt", ToBytes("late\r\n")},
      {"new/Orvane.hlp", Bytes(5000, 'h')},
      {"new/New One.ini", ToBytes("[New]\r\n")},
  };
}

tool::PackageFiles MakeSmallPackage() {
  const std::map<std::string, Bytes> files = SourceFiles();
  return tool::MakePackage(tool::ParseDescription(kDescription, kDefinitions),
                           [&files](const std::string& path) { return files.at(path); });
}

TEST(PackageTool, WritesTheManifestAndTheParameterFile) {
  const tool::PackageFiles package = MakeSmallPackage();
  // Numbers run in walk order (Core, ..., Template, Help, Filters); chunks in number
  // order for the entries that have one; sections in stored order.
  EXPECT_EQ(package.manifest,
            "[Core]\r\n"
            "File1CAB=temp2.cab\r\nFile1Dest=Orvane7.exe\r\nFile1Flag=4\r\n"
            "File2CAB=temp3.cab\r\nFile2Dest=Lib.dll\r\nFile2Flag=1\r\n"
            "File3CAB=temp4.cab\r\nFile3Dest=Late.txt\r\nFile3Flag=4\r\n"
            "NumFiles=3\r\n"
            "[Tools]\r\nNumFiles=0\r\n"
            "[User]\r\nNumFiles=0\r\n"
            "[Help]\r\n"
            "File5CAB=temp5.cab\r\nFile5Dest=Orvane.hlp\r\nFile5Flag=4\r\n"
            "NumFiles=1\r\n"
            "[Template]\r\n"
            "File4Dest=Old.tpl\r\nFile4Flag=3\r\n"
            "NumFiles=1\r\n"
            "[Filters]\r\n"
            "File6Dest=\\Presets\\Old.ini\r\nFile6Flag=3\r\n"
            "File7CAB=temp6.cab\r\nFile7Dest=Presets\\New One.ini\r\nFile7Flag=4\r\n"
            "NumFiles=2\r\n"
            "[Dict]\r\nNumFiles=0\r\n"
            "[Extras]\r\nNumFiles=0\r\n"
            "[Color Inks]\r\nNumFiles=0\r\n"
            "[Color Profiles]\r\nNumFiles=0\r\n"
            "[Tutorial]\r\nNumFiles=0\r\n"
            "[Wizards]\r\nNumFiles=0\r\n"
            "[General]\r\nTotalFiles=7\r\n");
  EXPECT_EQ(package.parameter_file,
            "[Build]\r\nversion=391\r\n"
            "[General]\r\nCommand=\"C:\\Program Files\\Orvane\\Orvane7.exe\" /updated\r\n");

  const tool::PackageDescription no_command = tool::ParseDescription("build 0\n");
  EXPECT_EQ(tool::ParameterFileText(no_command), "[Build]\r\nversion=0\r\n");
  EXPECT_EQ(tool::ManifestText(no_command).substr(0, 20), "[Core]\r\nNumFiles=0\r\n");
}

// Expands a chunk file through the platform's LZ expansion library.
Bytes Expand(const std::string& path) {
  Bytes content;
  const int handle = pf::LzOpenRead(path);
  EXPECT_GT(handle, 0) << path;
  if (handle <= 0) return content;
  std::uint8_t buffer[4096];
  for (int count; (count = pf::LzRead(handle, buffer, sizeof buffer)) > 0;) {
    content.insert(content.end(), buffer, buffer + count);
  }
  pf::LzClose(handle);
  return content;
}

TEST(PackageTool, PayloadRecordsBecomeTheDescribedFiles) {
  const tool::PackageFiles package = MakeSmallPackage();
  const std::map<std::string, Bytes> files = SourceFiles();
  ScratchFolder work;
  ProgressState progress;
  StagedFiles staged;
  ASSERT_TRUE(SplitPayloadBytes(package.payload, work.path(), staged, progress, [](int) {}));
  EXPECT_FALSE(pf::PathExists(ChunkPath(work.path(), 5)));

  // Replacements expand to the new files.
  EXPECT_EQ(Expand(work / "temp2.cab"), files.at("made/Orvane7.exe"));
  EXPECT_EQ(Expand(work / "temp4.cab"), files.at("new/Late.txt"));
  EXPECT_EQ(Expand(work / "temp5.cab"), files.at("new/Orvane.hlp"));
  EXPECT_EQ(Expand(work / "temp6.cab"), files.at("new/New One.ini"));

  // The patch expands to a delta patch that turns the old library into the new one.
  WriteBytes(work / "temp3.cab_", Expand(work / "temp3.cab"));
  WriteBytes(work / "Lib.dll", files.at("old/Lib.dll"));
  FileSlot patch, old_file, output;
  FillFileSlot(patch, work / "temp3.cab_", 0);
  FillFileSlot(old_file, work / "Lib.dll", 0);
  FillFileSlot(output, work / "Lib.dllTemp", 0);
  EXPECT_TRUE(ApplyDeltaPatch(patch, old_file, output));
  EXPECT_EQ(ReadBytes(work / "Lib.dllTemp"), files.at("new/Lib.dll"));
  EXPECT_TRUE(RecordingUi::Shown().empty());
}

struct BadDescription {
  std::string name;
  std::string text;
  std::string error;  // the start of the message
};

void PrintTo(const BadDescription& c, std::ostream* os) { *os << c.name; }

class BadDescriptionTest : public ::testing::TestWithParam<BadDescription> {};

TEST_P(BadDescriptionTest, IsRefusedWithItsLine) {
  const BadDescription& c = GetParam();
  try {
    tool::ParseDescription(c.text, kDefinitions);
    ADD_FAILURE() << "accepted";
  } catch (const tool::PackageError& error) {
    EXPECT_EQ(std::string(error.what()).substr(0, c.error.size()), c.error) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Descriptions, BadDescriptionTest,
    ::testing::ValuesIn(std::vector<BadDescription>{
        {"NoBuild", "section Core\n", "the description has no build line"},
        {"SecondBuild", "build 1\nbuild 2\n", "line 2: a second build line"},
        {"BuildTooLarge", "build 32768\n", "line 1: the build number must be 0 to 32767"},
        {"BuildNotANumber", "build 3a\n", "line 1: the build number"},
        {"UnknownKeyword", "build 1\n\n# note\nadd x y\n", "line 4: unknown keyword"},
        {"UnknownSection", "build 1\nsection Fonts\n", "line 2: there is no section"},
        {"EntryBeforeSection", "build 1\nreplace a b\n", "line 2: an entry before"},
        {"SectionNeverWalked", "build 1\nsection Color Profiles\ndelete a\n", "line 3: section \"Color Profiles\" is never walked"},
        {"MissingNewFile", "build 1\nsection Core\npatch a old\n", "line 3: missing new file"},
        {"SurplusField", "build 1\nsection Core\ndelete a b\n", "line 3: unexpected"},
        {"EmptyDest", "build 1\nsection Core\ndelete \"\"\n", "line 3: the destination is empty"},
        {"DestTooLong", "build 1\nsection Core\ndelete " + std::string(255, 'd') + "\n", "line 3: the destination is longer"},
        {"DestLeavesItsFolder", "build 1\nsection Core\ndelete ..\\Orvane7.exe\n",
         "line 3: the destination has a \"..\" name, which leaves the section's folder: \"..\\Orvane7.exe\""},
        {"QuoteNotClosed", "build 1\nsection Core\ndelete \"a b\n", "line 3: a quote is not closed"},
        {"UndefinedName", "build 1\nsection Core\nreplace a ${NOPE}\n", "line 3: \"NOPE\" is not defined"},
    }),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qz::test
