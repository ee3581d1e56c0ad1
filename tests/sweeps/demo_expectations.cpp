#include "demo_expectations.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qz::sweep {

namespace fs = std::filesystem;

namespace {

// The manifest's sections and where the installation keeps them (tools/make-demo-installation).
const std::pair<const char*, const char*> kSectionFolders[] = {
    {"Core", ""}, {"Tools", "Tools"}, {"User", "User"}, {"Help", "Help"}, {"Filters", "Filters"}, {"Wizards", "Wizards"}};

constexpr char kMainExecutable[] = "Orvane7.exe";
// The stand-in's build record, and where the package's build number goes in it.
constexpr char kBuildRecord[] = "-##QZ7BUILDSTRING##-";
constexpr std::size_t kMarkerLength = 20;
constexpr char kPackageBuild[] = "00391";

// Every file of the demo tree of one state, by its path in the installation.
std::map<std::string, std::string> DemoTree(const fs::path& state_folder) {
  std::map<std::string, std::string> tree;
  for (const auto& [section, folder] : kSectionFolders) {
    const fs::path section_folder = state_folder / section;
    if (!fs::exists(section_folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(section_folder)) {
      if (!entry.is_regular_file()) continue;
      const fs::path in_installation = fs::path(folder) / fs::relative(entry.path(), section_folder);
      tree[in_installation.generic_string()] = ReadWholeFile(entry.path());
    }
  }
  return tree;
}

// The updated edition as the update leaves it: stamped with the package's build.
std::string StampedUpdatedMainExecutable(const fs::path& build) {
  std::string bytes = ReadWholeFile(build / "demo" / "Orvane7.updated.exe");
  const std::size_t record = bytes.find(kBuildRecord);
  if (record == std::string::npos) throw std::runtime_error("no build record in the updated main executable");
  bytes.replace(record + kMarkerLength, 5, kPackageBuild);
  return bytes;
}

std::string FileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

std::string ReadWholeFile(const fs::path& path) {
  // In one read: the sweep reads every file of every trial's installation, and a
  // character-by-character read was most of the sweep's own processor time.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return "";
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

DemoExpectations LoadDemoExpectations(const fs::path& source, const fs::path& build) {
  std::map<std::string, std::string> before = DemoTree(source / "demo" / "before");
  std::map<std::string, std::string> after = DemoTree(source / "demo" / "after");
  if (!fs::exists(build / "demo" / kMainExecutable)) {
    throw std::runtime_error("no " + (build / "demo" / kMainExecutable).string() + ": build the project first");
  }
  before[kMainExecutable] = ReadWholeFile(build / "demo" / kMainExecutable);
  after[kMainExecutable] = StampedUpdatedMainExecutable(build);

  DemoExpectations expectations;
  std::set<std::string> paths;
  for (const auto& [path, bytes] : before) paths.insert(path);
  for (const auto& [path, bytes] : after) paths.insert(path);
  for (const std::string& path : paths) {
    Destination destination{path, std::nullopt, std::nullopt};
    if (before.count(path) == 1) destination.before = before[path];
    if (after.count(path) == 1) destination.after = after[path];
    expectations.destinations.push_back(destination);
  }
  // A backup is named after the file it keeps (in a folder of the backup folder when its
  // Dest keeps one).
  for (const auto& [path, bytes] : before) expectations.originals_by_name[FileName(path)].insert(bytes);
  return expectations;
}

fs::path ApplicationFolder(const fs::path& prefix) { return prefix / "drive_c" / "Program Files" / "Orvane 7"; }

fs::path ParameterFile(const fs::path& prefix) {
  const fs::path users = prefix / "drive_c" / "users";
  if (!fs::exists(users)) return {};
  // A Wine-style prefix made by the tool keeps the temporary folder in the user's folder;
  // a real Wine prefix may keep it under AppData.
  for (const auto& user : fs::directory_iterator(users)) {
    for (const fs::path& temp : {user.path() / "Temp", user.path() / "AppData" / "Local" / "Temp"}) {
      const fs::path file = temp / "QZUpdate" / "QZUpdate.ini";
      if (fs::exists(file)) return file;
    }
  }
  return {};
}

}  // namespace qz::sweep
