// What the demo installation holds before and after the demo package's update: every file
// of its application folders, each with its bytes before and after (or none where it is
// absent), read from demo/before, demo/after and the main executables that a build makes.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qz::sweep {

struct Destination {
  std::string path;                  // relative to the application folder, with "/"
  std::optional<std::string> before;  // nothing: absent before the update
  std::optional<std::string> after;   // nothing: absent after it (a deleted file)
};

struct DemoExpectations {
  std::vector<Destination> destinations;  // every file that is there before or after
  // The backup folder's files, by name, and the originals each may hold.
  std::map<std::string, std::set<std::string>> originals_by_name;
};

// `build` is the build folder whose demo/Orvane7.exe the installation got (the stand-in of
// that build) and whose demo/Orvane7.updated.exe the package brings.
DemoExpectations LoadDemoExpectations(const std::filesystem::path& source,
                                      const std::filesystem::path& build);

// The application folder of a prefix, and the parameter file the run leaves in the user's
// temporary folder (wherever the prefix keeps it); empty when there is none.
std::filesystem::path ApplicationFolder(const std::filesystem::path& prefix);
std::filesystem::path ParameterFile(const std::filesystem::path& prefix);

std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace qz::sweep
