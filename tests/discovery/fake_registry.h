// A registry for tests of the logic that reads one: values by hive, key path and name,
// read as platform::ReadRegistryValue reads them (a value larger than the limit counts as
// missing). Keys and names must be spelt exactly as the logic spells them.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "discovery/installed_folders.h"

namespace qz::test {

class FakeRegistry {
 public:
  // Stores the bytes as the ANSI read gives them.
  void SetBytes(platform::RegistryHive hive, std::string_view key, std::string_view name,
                std::string bytes);
  // Stores a string value with its terminating NUL.
  void SetString(platform::RegistryHive hive, std::string_view key, std::string_view name,
                 std::string_view text);

  // A reader of these values; it refers to this registry, which must outlive it.
  RegistryReader Reader() const;

 private:
  std::map<std::tuple<platform::RegistryHive, std::string, std::string>, std::string> values_;
};

}  // namespace qz::test
