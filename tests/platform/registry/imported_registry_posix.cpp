// Natively: Wine's registry editor imports into a prefix of the build folder (made on
// first use by tools/wine-run), and the posix backend is pointed at that prefix for as
// long as the import is in use. Wine writes its registry files back lazily, so the import
// waits for the prefix's wineserver to finish.
#include <cstdlib>
#include <fstream>

#include "host_folder.h"
#include "imported_registry.h"

namespace qz::test {

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

bool WineInstalled() { return std::system("command -v wine >/dev/null 2>&1") == 0; }

}  // namespace

ImportedRegistry::ImportedRegistry(std::u16string_view reg_file_text) {
  if (!WineInstalled()) {
    unavailable_ = "wine is not installed";
    return;
  }
  const HostFolder folder;
  {
    std::ofstream file(folder.path() + "/import.reg", std::ios::binary);
    file << RegFileBytes(reg_file_text);
  }
  const std::string prefix = QZ_REGISTRY_TEST_WINEPREFIX;
  const std::string command = "cd " + Quoted(folder.path()) + " && " + Quoted(QZ_WINE_RUN) +
                              " " + Quoted(prefix) + " regedit /S import.reg && WINEPREFIX=" +
                              Quoted(prefix) + " wineserver -w";
  if (std::system(command.c_str()) != 0) {
    failure_ = "the import failed: " + command;
    return;
  }
  redirection_ = std::make_shared<PrefixOverride>(prefix);
}

ImportedRegistry::~ImportedRegistry() = default;

}  // namespace qz::test
