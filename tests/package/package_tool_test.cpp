// The package tool: a description becomes the manifest, the parameter file and a payload
// whose records the updater splits, expands and applies back into the described files.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "apply/delta_patch.h"
#include "apply/file_slot.h"
#include "noise.h"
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
// action, a Dest with a blank and one with a leading backslash; last, content that SZDD
// cannot make smaller (a replacement and a patch) and content that begins with an SZDD
// header.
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
section Filters
replace Noise.bin    new/Noise.bin
patch   Spliced.bin  old/Spliced.bin new/Spliced.bin
replace Looks.szd    new/Looks.szd
)";

const tool::Definitions kDefinitions{{"EXE", "made/Orvane7.exe"}};

std::map<std::string, Bytes> SourceFiles() {
  Bytes old_library(3000);
  for (std::size_t i = 0; i < old_library.size(); ++i) old_library[i] = static_cast<std::uint8_t>(i * 31 % 251);
  Bytes new_library = old_library;
  new_library[1000] ^= 0xFF;
  new_library.insert(new_library.begin() + 2000, {'n', 'e', 'w'});
  // A patch that is mostly the 3000 new bytes spliced in.
  const Bytes old_spliced = Noise(8000, 2);
  Bytes new_spliced = old_spliced;
  const Bytes spliced_in = Noise(3000, 3);
  new_spliced.insert(new_spliced.begin() + 4000, spliced_in.begin(), spliced_in.end());
  // A whole SZDD header of mode "A" before bytes that do not compress: stored as they
  // stand, they would be decoded.
  Bytes looks_compressed = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, 'A', '_', 0xD0, 0x07, 0, 0};
  const Bytes noise = Noise(2000, 4);
  looks_compressed.insert(looks_compressed.end(), noise.begin(), noise.end());
  return {
      {"new/Noise.bin", Noise(6000, 1)},
      {"old/Spliced.bin", old_spliced},
      {"new/Spliced.bin", new_spliced},
      {"new/Looks.szd", looks_compressed},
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
            "File8CAB=temp7.cab\r\nFile8Dest=Noise.bin\r\nFile8Flag=4\r\n"
            "File9CAB=temp8.cab\r\nFile9Dest=Spliced.bin\r\nFile9Flag=1\r\n"
            "File10CAB=temp9.cab\r\nFile10Dest=Looks.szd\r\nFile10Flag=4\r\n"
            "NumFiles=5\r\n"
            "[Dict]\r\nNumFiles=0\r\n"
            "[Extras]\r\nNumFiles=0\r\n"
            "[Color Inks]\r\nNumFiles=0\r\n"
            "[Color Profiles]\r\nNumFiles=0\r\n"
            "[Tutorial]\r\nNumFiles=0\r\n"
            "[Wizards]\r\nNumFiles=0\r\n"
            "[General]\r\nTotalFiles=10\r\n");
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

// Applies the patch that a chunk expands to on `old_image`, as the walk does, and gives the
// output.
Bytes Patched(const ScratchFolder& work, const std::string& chunk, const Bytes& old_image) {
  WriteBytes(work / "patch~pch", Expand(work / chunk));
  WriteBytes(work / "old.bin", old_image);
  FileSlot patch, old_file, output;
  FillFileSlot(patch, work / "patch~pch", 0);
  FillFileSlot(old_file, work / "old.bin", 0);
  FillFileSlot(output, work / "old.binTemp", 0);
  EXPECT_TRUE(ApplyDeltaPatch(patch, old_file, output)) << chunk;
  return ReadBytes(work / "old.binTemp");
}

bool BeginsWithSzddMagic(const Bytes& bytes) {
  const Bytes magic = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

TEST(PackageTool, PayloadRecordsBecomeTheDescribedFiles) {
  const tool::PackageFiles package = MakeSmallPackage();
  const std::map<std::string, Bytes> files = SourceFiles();
  ScratchFolder work;
  ProgressState progress;
  StagedFiles staged;
  ASSERT_TRUE(SplitPayloadBytes(package.payload, work.path(), staged, progress, [](int) {}));
  EXPECT_FALSE(pf::PathExists(ChunkPath(work.path(), 8)));

  // Replacements expand to the new files.
  EXPECT_EQ(Expand(work / "temp2.cab"), files.at("made/Orvane7.exe"));
  EXPECT_EQ(Expand(work / "temp4.cab"), files.at("new/Late.txt"));
  EXPECT_EQ(Expand(work / "temp5.cab"), files.at("new/Orvane.hlp"));
  EXPECT_EQ(Expand(work / "temp6.cab"), files.at("new/New One.ini"));
  EXPECT_EQ(Expand(work / "temp7.cab"), files.at("new/Noise.bin"));
  EXPECT_EQ(Expand(work / "temp9.cab"), files.at("new/Looks.szd"));
  // Patches expand to delta patches that turn the old files into the new ones.
  EXPECT_EQ(Patched(work, "temp3.cab", files.at("old/Lib.dll")), files.at("new/Lib.dll"));
  EXPECT_EQ(Patched(work, "temp8.cab", files.at("old/Spliced.bin")), files.at("new/Spliced.bin"));
  EXPECT_TRUE(RecordingUi::Shown().empty());

  // A record is SZDD-compressed or what it carries as it stands, whichever is smaller:
  // never larger than its bytes. Content that begins with the SZDD magic stays compressed.
  const Bytes noise = ReadBytes(work / "temp7.cab");
  EXPECT_TRUE(noise == files.at("new/Noise.bin")) << "the incompressible replacement is not stored as it stands";
  const Bytes spliced = ReadBytes(work / "temp8.cab");
  EXPECT_FALSE(BeginsWithSzddMagic(spliced)) << "the incompressible patch is not stored as it stands";
  EXPECT_LT(spliced.size(), 3100u);
  EXPECT_TRUE(BeginsWithSzddMagic(ReadBytes(work / "temp9.cab")));
  EXPECT_TRUE(BeginsWithSzddMagic(ReadBytes(work / "temp5.cab")));
  EXPECT_LT(ReadBytes(work / "temp5.cab").size(), files.at("new/Orvane.hlp").size());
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
