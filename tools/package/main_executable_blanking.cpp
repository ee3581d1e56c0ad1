/*
 * Runs the updater's own blanking on a copy of the main executable written to a private work
 * folder, and returns the copy's bytes as read back.
 */
#include "main_executable_blanking.h"

#include "apply/installation_data_blanking.h"
#include "common/product.h"
#include "private_work_folder.h"

namespace qz::package_tool {

Bytes BlankedForPatching(const Bytes& installed) {
  const PrivateWorkFolder folder;
  const std::string name(kMainExecutableName);
  folder.Write(name, installed);
  SavedInstallationData saved;
  // Any result other than kDone is refused.
  if (BlankInstallationDataBlock(folder.path() + name, saved) != BlankingResult::kDone) {
    throw PackageError("the main executable's installation-data block cannot be blanked in " +
                       folder.path());
  }
  return folder.Read(name);
}

}  // namespace qz::package_tool
