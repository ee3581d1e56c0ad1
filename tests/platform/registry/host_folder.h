// A fresh folder of the host's temporary folder, removed with its content at the end; and
// the prefix of the posix backend pointed elsewhere for a while. Native tests only.
#pragma once

#include <string>

namespace qz::test {

class HostFolder {
 public:
  HostFolder();
  ~HostFolder();
  HostFolder(const HostFolder&) = delete;
  HostFolder& operator=(const HostFolder&) = delete;

  // The folder's host path, without a trailing "/".
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Sets WINEPREFIX, so that the posix backend uses another prefix, and puts the old value
// back at the end.
class PrefixOverride {
 public:
  explicit PrefixOverride(const std::string& prefix);
  ~PrefixOverride();
  PrefixOverride(const PrefixOverride&) = delete;
  PrefixOverride& operator=(const PrefixOverride&) = delete;

 private:
  std::string saved_;
  bool was_set_ = false;
};

}  // namespace qz::test
