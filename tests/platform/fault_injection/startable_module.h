// A module that StartProcess can start on this backend and that ends at once by itself.
#pragma once

#include <string>

namespace qz::test {

struct StartableModule {
  std::string module_path;   // a Windows path
  std::string command_line;  // what it is started with
};

// Puts one in `folder` (a Windows path ending in "\") when the backend needs a file there.
StartableModule MakeStartableModule(const std::string& folder);

}  // namespace qz::test
