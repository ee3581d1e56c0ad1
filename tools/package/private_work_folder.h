// A folder of the tool's own under the platform's temporary folder, for the files it hands
// to the updater's own code (the proof of a patch, the blanking of the main executable).
// Each one is new and unique, so that two tools that run at once (a parallel build) never
// share one; it goes with everything in it when the object goes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "package_contents.h"

namespace qz::package_tool {

class PrivateWorkFolder {
 public:
  // Throws PackageError when no folder can be made.
  PrivateWorkFolder();
  ~PrivateWorkFolder();
  PrivateWorkFolder(const PrivateWorkFolder&) = delete;
  PrivateWorkFolder& operator=(const PrivateWorkFolder&) = delete;

  // The folder as the platform layer names it, ending in "\".
  const std::string& path() const { return path_; }

  // Whole files in the folder, through the platform layer. Throw PackageError on failure.
  void Write(std::string_view name, const Bytes& bytes) const;
  Bytes Read(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace qz::package_tool
