// The tests' user on the posix backend (test_user.h).
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "test_user.h"

namespace qz::test {

std::string WhyNotAnOrdinaryUser() {
  if (geteuid() != 0) return {};
  return "runs as root, whom the kernel lets write anything: run it as an ordinary user "
         "(tools/run-tests does)";
}

// The emulation refuses to write a file without its owner's write bit itself.
std::string WhyReadOnlyFilesAreWritable() { return {}; }

namespace fs = std::filesystem;

HostRootDrive::HostRootDrive() {
  std::string pattern = (fs::temp_directory_path() / "qz-host-root-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return;
  prefix_ = pattern;
  fs::create_directories(prefix_ + "/drive_c");
  fs::create_directories(prefix_ + "/dosdevices");
  fs::create_directory_symlink("../drive_c", prefix_ + "/dosdevices/c:");
  fs::create_directory_symlink("/", prefix_ + "/dosdevices/z:");
  if (const char* old = getenv("WINEPREFIX")) {
    saved_prefix_ = old;
    had_prefix_ = true;
  }
  setenv("WINEPREFIX", prefix_.c_str(), 1);
}

HostRootDrive::~HostRootDrive() {
  if (prefix_.empty()) return;
  if (had_prefix_) {
    setenv("WINEPREFIX", saved_prefix_.c_str(), 1);
  } else {
    unsetenv("WINEPREFIX");
  }
  std::error_code ignored;  // a prefix left in the temporary folder harms nothing
  fs::remove_all(prefix_, ignored);
}

}  // namespace qz::test
