// qz_fuzz_seeds: writes the fuzz targets' seed corpora from the project's own fixtures:
// the demo package (its description and its files before and after the update) and the
// packages of the test suites, made with the package tool's code, its SZDD encoder and
// its delta patch writer.
//
//   qz_fuzz_seeds SOURCE_FOLDER OUTPUT_FOLDER
//
// Writes OUTPUT_FOLDER/<target>/<seed> for every target, in the shapes the targets read
// (fuzz_input.h). Exits with 0, or with 1 after a message on standard error.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "package_contents.h"
#include "package_description.h"
#include "patch_writer.h"
#include "szdd_encoder.h"

namespace {

namespace fs = std::filesystem;
using qz::fuzz::Bytes;
using qz::fuzz::SeedWriter;

Bytes ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class Corpus {
 public:
  Corpus(const fs::path& output, std::string_view target) : folder_(output / target) {
    fs::create_directories(folder_);
  }
  void Add(std::string_view name, const Bytes& bytes) {
    std::ofstream out(folder_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + (folder_ / name).string());
  }
  void Add(std::string_view name, const SeedWriter& seed) { Add(name, seed.bytes()); }

 private:
  fs::path folder_;
};

// A package made from a description; the main executable's patch of the demo becomes a
// patch between two small demo files, so that the seeds stay small.
qz::package_tool::PackageFiles MakePackage(const fs::path& description_path, const fs::path& demo) {
  const qz::package_tool::Definitions definitions = {
      {"MAIN_OLD", (demo / "before/Core/Readme.txt").string()},
      {"MAIN_NEW", (demo / "after/Core/Readme.txt").string()}};
  const auto description =
      qz::package_tool::ParseDescription(AsText(ReadFileBytes(description_path)), definitions);
  const fs::path base = description_path.parent_path();
  return qz::package_tool::MakePackage(description, [&base](const std::string& name) {
    return ReadFileBytes(base / fs::path(name));
  });
}

// The demo's files before and after the update, by their path under before/ and after/.
struct FilePair {
  std::string name;
  Bytes before;  // empty when the update adds the file
  Bytes after;   // empty when the update deletes it
};

std::vector<FilePair> DemoFiles(const fs::path& demo) {
  std::vector<FilePair> pairs;
  for (const char* side : {"before", "after"}) {
    for (const auto& entry : fs::recursive_directory_iterator(demo / side)) {
      if (!entry.is_regular_file()) continue;
      const std::string name = fs::relative(entry.path(), demo / side).generic_string();
      if (std::string_view(side) == "after" && fs::exists(demo / "before" / name)) continue;
      FilePair pair{.name = name};
      if (fs::exists(demo / "before" / name)) pair.before = ReadFileBytes(demo / "before" / name);
      if (fs::exists(demo / "after" / name)) pair.after = ReadFileBytes(demo / "after" / name);
      pairs.push_back(std::move(pair));
    }
  }
  return pairs;
}

std::string SeedName(std::string name) {
  for (char& c : name) {
    if (c == '/' || c == ' ') c = '_';
  }
  return name;
}

void DeltaPatchSeeds(const fs::path& output, const std::vector<FilePair>& files) {
  Corpus corpus(output, "delta_patch");
  for (const FilePair& file : files) {
    const Bytes patch = qz::patch::MakeDeltaPatch(file.before, file.after);
    const Bytes stream(patch.begin(), patch.end() - 4);
    // The trailer made by the target from the commands, and the trailer as written.
    corpus.Add(SeedName(file.name), SeedWriter().U8(0).Field(file.before).Rest(stream));
    corpus.Add(SeedName(file.name) + ".trailer", SeedWriter().U8(1).Field(file.before).Rest(patch));
  }
  // Every kind of command once, over "ABCDEF".
  qz::patch::PatchWriter writer;
  writer.ShortCopy(2, 'X').Block(3, 3, Bytes{'!'}, 6).Block(0, 0, {}, 1).CopyU8(1, 'y').CopyU16(0, 'z')
      .CopyU32(1, 'w');
  const Bytes old_image = {'A', 'B', 'C', 'D', 'E', 'F'};
  corpus.Add("every_command", SeedWriter().U8(0).Field(old_image).Rest(writer.stream()));
}

void SzddSeeds(const fs::path& output, const std::vector<FilePair>& files) {
  Corpus corpus(output, "szdd_decoder");
  for (const FilePair& file : files) {
    const Bytes& content = file.after.empty() ? file.before : file.after;
    corpus.Add(SeedName(file.name), SeedWriter().U8(3).U8(7).Rest(qz::szdd::EncodeSzdd(content)));
    corpus.Add(SeedName(file.name) + ".greedy",
               SeedWriter().U8(0).U8(0).Rest(qz::szdd::EncodeSzdd(content, '_', qz::szdd::Parse::kGreedy)));
  }
}

// Folders as the registry may hold them, Dests as packages name them, and journals as the
// writer leaves them: whole, cut off, and bytes a power cut lost.
void JournalSeeds(const fs::path& output) {
  Corpus corpus(output, "journal_text");
  const std::string folders[] = {"C:\\Program Files\\Orvane 7", "C:\\Program Files\\Orvane 7\\", "D:\\",
                                 "\\\\server\\share\\Filters\\"};
  const std::string dests[] = {"Orvane7.exe", "\\Presets\\Sharpen.ini", "Sub\\Blur.flt"};
  int n = 0;
  for (const std::string& folder : folders) {
    for (const std::string& dest : dests) {
      const std::string path = folder + "\\" + dest;
      const std::string journal = "original\t" + path + "\r\npatch\t" + path + "\r\nnew\t" + folder +
                                  "\\Added.txt\r\ncommitted\r\n";
      corpus.Add("journal" + std::to_string(++n), SeedWriter().Text(folder).Text(dest).Rest(journal));
      corpus.Add("torn" + std::to_string(n),
                 SeedWriter().Text(folder).Text(dest).Rest("new\t" + path + "\r\norig" + std::string(7, '\0')));
    }
  }
}

void ProfileSeeds(const fs::path& output, const qz::package_tool::PackageFiles& package,
                  const std::vector<FilePair>& files) {
  Corpus corpus(output, "profile_text");
  corpus.Add("parameter_file", SeedWriter().U16(2000).Text("Status").Text("CurStat").Text("3")
                                   .Text("Build").Text("version").Rest(package.parameter_file));
  corpus.Add("manifest", SeedWriter().U16(255).Text("Core").Text("File1Dest").Text(" \"Orvane7.exe\" ")
                             .Text("General").Text("TotalFiles").Rest(package.manifest));
  for (const FilePair& file : files) {
    if (!file.name.ends_with(".ini")) continue;
    const Bytes& content = file.after.empty() ? file.before : file.after;
    corpus.Add(SeedName(file.name), SeedWriter().U16(30).Text("Settings").Text("Radius").Text("0x1F")
                                        .Text("").Text("Name").Rest(content));
  }
}

// The registry of the demo installation, as tools/make-demo-installation writes it into
// the prefix's system.reg (its 32-bit installer's values in Software\Wow6432Node, where the
// updater reads them), and the user.reg that gives the temporary folder.
void RegistrySeeds(const fs::path& output) {
  Corpus corpus(output, "registry_text");
  const std::string application = "C:\\\\Program Files\\\\Orvane 7";
  std::string system_reg = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n";
  const std::pair<const char*, std::string> values[][2] = {
      {{"Filters", "Filters_Dir"}, {"", application + "\\\\Filters"}},
      {{"Help", "Help_File"}, {"", application + "\\\\Help\\\\Orvane.hlp"}},
      {{"Tools", "Tools_Dir"}, {"", application + "\\\\Tools"}},
      {{"User", "User_Dir"}, {"", application + "\\\\User"}}};
  for (const auto& value : values) {
    system_reg += std::string("\n[Software\\\\Wow6432Node\\\\Tormel\\\\Orvane 7\\\\") + value[0].first + "] 1700000000\n#time=1d9\n\"" +
                  value[0].second + "\"=\"" + value[1].second + "\"\n";
  }
  system_reg += "\n[Software\\\\Fuzz\\\\Forms] 1700000000\n\"Binary\"=hex:01,02,ff,\\\n  00\n"
                "\"Number\"=dword:0000001f\n\"Expand\"=str(2):\"%SystemRoot%\\\\x\\xe9\\\\\"\n"
                "@=hex(7):61,00,00,00,62,00,00,00,00,00\n";
  corpus.Add("system_reg", SeedWriter().U8(0).Text("Software\\Wow6432Node\\Tormel\\Orvane 7\\Tools").Text("Tools_Dir")
                               .Text("C:\\Program Files\\Orvane 7\\Tools").Rest(system_reg));
  const std::string user_reg =
      "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n"
      "[Environment] 1700000000\n\"TEMP\"=str(2):\"%USERPROFILE%\\\\AppData\\\\Local\\\\Temp\"\n"
      "\"TMP\"=str(2):\"%USERPROFILE%\\\\AppData\\\\Local\\\\Temp\"\n";
  corpus.Add("user_reg", SeedWriter().U8(3).Text("Environment").Text("TEMP").Text("caf\xe9 \x80\x01").Rest(user_reg));
}

// The command lines the packages relaunch the application with ([General] "Command"),
// the default one, and one with every quoting rule.
void CommandLineSeeds(const fs::path& output, const std::vector<qz::package_tool::PackageFiles>& packages) {
  Corpus corpus(output, "command_line");
  const auto add = [&corpus](std::string_view name, std::string_view line) {
    corpus.Add(name, Bytes(line.begin(), line.end()));
  };
  for (std::size_t i = 0; i < packages.size(); ++i) {
    const std::string& text = packages[i].parameter_file;
    const std::size_t key = text.find("Command=");
    if (key == std::string::npos) continue;
    const std::size_t begin = key + std::string_view("Command=").size();
    add("package" + std::to_string(i), text.substr(begin, text.find_first_of("\r\n", begin) - begin));
  }
  add("default", "Orvane7.exe");
  add("quoting", "\"C:\\Program Files\\Orvane 7\\Orvane7.exe\"x a\\\\\"b c\" \"\" d\\\\\\\"e\t\"f\"\"g\"");
}

void PayloadSeeds(const fs::path& output, const std::vector<qz::package_tool::PackageFiles>& packages,
                  const fs::path& source) {
  Corpus corpus(output, "payload_split");
  for (std::size_t i = 0; i < packages.size(); ++i) corpus.Add("package" + std::to_string(i), packages[i].payload);
  corpus.Add("no_total_package", ReadFileBytes(source / "tests/scenarios/no_total_package/payload.bin"));
}

void ManifestSeeds(const fs::path& output, const std::vector<qz::package_tool::PackageFiles>& packages) {
  Corpus corpus(output, "manifest_entry");
  for (std::size_t i = 0; i < packages.size(); ++i) {
    corpus.Add("package" + std::to_string(i),
               SeedWriter().U16(1).Text("Core").Text("File1Flag").Text("2").Rest(packages[i].manifest));
    corpus.Add("package" + std::to_string(i) + ".status",
               SeedWriter().U16(5).Text("User").Text("CurStat").Text("4").Rest(packages[i].manifest));
  }
  // The updater's own names, which no package may ship: each alone, as a deletion, so that
  // a walk that applied it would complete and keep the change. The fuzzer's installation
  // holds the backup folder's files and "Notes.txt~old"; its "Tools" folder is the
  // application folder.
  const std::pair<std::string_view, std::string_view> own_names[] = {
      {"Core", "Notes.txt~old"},       {"Core", "\\BACKUP\\Log.txt"}, {"Tools", "backup\\QZBackup.lst"},
      {"Core", "qzupdate.JOURNAL"},    {"Tools", "Notes.txt~OLD"},      {"Core", "Backup"},
      {"Core", "Notes.txt~new"},       {"Core", "Notes.txt~cpy"},       {"Core", "Notes.txt~pch"},
  };
  int seed = 0;
  for (const auto& [section, dest] : own_names) {
    corpus.Add("own_name" + std::to_string(seed++),
               SeedWriter().U16(1).Text(section).Text("").Text("").Rest(
                   "[" + std::string(section) + "]\r\nFile1Dest=" + std::string(dest) +
                   "\r\nFile1Flag=3\r\nNumFiles=1\r\n[General]\r\nTotalFiles=1\r\n"));
  }
  // A patch output's name beside its namesake, in one section and across two.
  corpus.Add("patch_output",
             SeedWriter().U16(1).Text("Core").Text("").Text("").Rest(
                 "[Core]\r\nFile1Dest=Notes.txt\r\nFile1Flag=3\r\nFile2Dest=notes.TXTtemp\r\nFile2Flag=3\r\n"
                 "NumFiles=2\r\n[Tools]\r\nFile3Dest=Notes.txtTemp\r\nFile3Flag=3\r\nNumFiles=1\r\n"
                 "[General]\r\nTotalFiles=3\r\n"));
}

void MakeSeeds(const fs::path& source, const fs::path& output) {
  const fs::path demo = source / "demo";
  const std::vector<FilePair> files = DemoFiles(demo);
  std::vector<qz::package_tool::PackageFiles> packages;
  for (const char* description : {"demo/package.txt", "tests/package/common_package/package.txt",
                                  "tests/scenarios/relaunch_command_package/package.txt"}) {
    packages.push_back(MakePackage(source / description, demo));
  }
  DeltaPatchSeeds(output, files);
  SzddSeeds(output, files);
  ProfileSeeds(output, packages[0], files);
  RegistrySeeds(output);
  PayloadSeeds(output, packages, source);
  ManifestSeeds(output, packages);
  CommandLineSeeds(output, packages);
  JournalSeeds(output);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: qz_fuzz_seeds SOURCE_FOLDER OUTPUT_FOLDER\n";
    return 1;
  }
  try {
    MakeSeeds(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::cerr << "qz_fuzz_seeds: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
