// Windows: this test program's own module, told to run no test, so it ends at once.
#include <windows.h>

#include "startable_module.h"

namespace qz::test {

StartableModule MakeStartableModule(const std::string&) {
  std::string module(MAX_PATH, '\0');
  module.resize(GetModuleFileNameA(nullptr, module.data(), static_cast<DWORD>(module.size())));
  return {module, "\"" + module + "\" --gtest_filter=NoSuchSuite.NoSuchTest"};
}

}  // namespace qz::test
