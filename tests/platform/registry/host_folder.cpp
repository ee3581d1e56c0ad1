/*
 * Gives a test a fresh temporary folder, deleted with its content on destruction, and a WINEPREFIX
 * setting that is put back or unset when its holder goes.
 */
#include "host_folder.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace qz::test {

HostFolder::HostFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qz-registry-XXXXXX").string();
  // mkdtemp fills in the XXXXXX of the string itself and creates the folder.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

HostFolder::~HostFolder() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ignored);
}

PrefixOverride::PrefixOverride(const std::string& prefix) {
  if (const char* current = std::getenv("WINEPREFIX")) {
    saved_ = current;
    was_set_ = true;
  }
  setenv("WINEPREFIX", prefix.c_str(), 1);
}

PrefixOverride::~PrefixOverride() {
  if (was_set_) {
    setenv("WINEPREFIX", saved_.c_str(), 1);
  } else {
    unsetenv("WINEPREFIX");
  }
}

}  // namespace qz::test
