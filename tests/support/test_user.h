// Who the tests run as. The kernel lets root write anything: a folder without write
// permission, another user's file, and under Wine a read-only file too (Wine leaves the
// attribute to the file's permission bits). A test of what the system refuses an ordinary
// user skips, saying why, when it finds itself root (developers may run the suites as
// root; tools/run-tests never does).
#pragma once

#include <string>

namespace qz::test {

// Why this process cannot see what the system refuses an ordinary user: the user is root
// (uid 0, whom Wine names "root"). Empty for an ordinary user.
std::string WhyNotAnOrdinaryUser();

// Why a read-only file can be written here: the platform leaves the read-only attribute
// to the kernel (Wine does) and the user is root. Empty where the attribute holds (the
// posix backend checks it itself, for root too).
std::string WhyReadOnlyFilesAreWritable();

// Drive Z: leads to the host's root while it lives, as in every Wine prefix: under Wine
// nothing is done; natively the process works in a prefix of its own (C: its drive_c, Z:
// the host's root) until it ends.
class HostRootDrive {
 public:
  HostRootDrive();
  ~HostRootDrive();
  HostRootDrive(const HostRootDrive&) = delete;
  HostRootDrive& operator=(const HostRootDrive&) = delete;

 private:
  std::string prefix_;
  std::string saved_prefix_;
  bool had_prefix_ = false;
};

// A file of the host that another user (root) owns, readable by all, with its owner's write
// bit: the password list, which every Debian machine has, as a Windows path through Z:.
inline constexpr const char* kAnotherUsersFile = R"(Z:\etc\passwd)";

}  // namespace qz::test

// Skips the current test with the reason, when there is one.
#define QZ_SKIP_WITH_REASON(reason_call)                     \
  do {                                                       \
    const std::string qz_skip_reason = (reason_call);        \
    if (!qz_skip_reason.empty()) GTEST_SKIP() << qz_skip_reason; \
  } while (false)
