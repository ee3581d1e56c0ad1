// Native: a shell script that ends at once (the backend runs it through its interpreter).
#include "scratch_folder.h"
#include "startable_module.h"

namespace qz::test {

StartableModule MakeStartableModule(const std::string& folder) {
  const std::string module = folder + "Ends.exe";
  WriteText(module, "#!/bin/sh\nexit 0\n");
  return {module, "Ends.exe"};
}

}  // namespace qz::test
