// The tests' user on the Windows build, under Wine (test_user.h). Wine names the Windows
// user after the account it runs as, so root is "root"; no Windows account is.
#include <windows.h>

#include "test_user.h"

namespace qz::test {

std::string WhyNotAnOrdinaryUser() {
  char name[256];
  DWORD size = sizeof name;
  if (!GetUserNameA(name, &size) || std::string(name) != "root") return {};
  return "runs under Wine as root, whom the kernel lets write anything: run it as an ordinary "
         "user (tools/run-tests does)";
}

// Wine leaves the read-only attribute to the file's permission bits, which root ignores.
std::string WhyReadOnlyFilesAreWritable() { return WhyNotAnOrdinaryUser(); }

// Every Wine prefix maps Z: to the host's root.
HostRootDrive::HostRootDrive() = default;
HostRootDrive::~HostRootDrive() = default;

}  // namespace qz::test
