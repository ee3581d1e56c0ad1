// The one object that turns the updater into the arming updater of the fault sweep
// (qzupdate_faults natively, QZUpdateFaults.exe in the Windows build); the product never
// links it. Before main runs it reads two variables of its environment:
//
//   QZ_FAULT="<operation>:<n>:<mode>:<error>[;...]"   arms those faults, each on its own
//                                        operation ("move:3:once:112", "write:10:crash:0",
//                                        "LZ read:9:once:112;move:14:crash:0")
//   QZ_FAULT_COUNTS=<file>               counts every operation's calls and, when the
//                                        process ends normally, writes them to <file>
//                                        (a host path natively, a Windows path under
//                                        Wine) as "<operation>=<count>" lines, and, when a
//                                        fault made a call fail, the counts at that moment
//                                        as "<operation>@failure=<count>" lines
//
// The counts are written with the C++ library, not through the platform layer, so that
// writing them neither counts nor meets an armed fault.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/fault_injection.h"

namespace {

namespace pf = qz::platform;

constexpr char kFaultVariable[] = "QZ_FAULT";
constexpr char kCountsVariable[] = "QZ_FAULT_COUNTS";
// The exit code of an arming updater that was given a fault it cannot read.
constexpr int kUnreadableFaultExitCode = 2;

std::string& CountsFile() {
  static std::string file;
  return file;
}

void WriteCounts() {
  std::ofstream out(CountsFile(), std::ios::binary | std::ios::trunc);
  for (const pf::FaultOperation operation : pf::kFaultOperations) {
    out << pf::FaultOperationName(operation) << "=" << pf::CallCount(operation) << "\n";
  }
  if (const auto at_failure = pf::CallCountsAtFirstFailure()) {
    for (const pf::FaultOperation operation : pf::kFaultOperations) {
      out << pf::FaultOperationName(operation) << "@failure=" << (*at_failure)[static_cast<std::size_t>(operation)]
          << "\n";
    }
  }
}

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

struct ArmFromEnvironment {
  ArmFromEnvironment() {
    if (const char* counts = Variable(kCountsVariable)) {
      CountsFile() = counts;
      pf::StartCountingCalls();
      std::atexit(WriteCounts);
    }
    if (const char* text = Variable(kFaultVariable)) {
      const std::string faults = text;
      for (std::size_t start = 0; start <= faults.size();) {
        const std::size_t end = std::min(faults.find(';', start), faults.size());
        const std::string one = faults.substr(start, end - start);
        const std::optional<pf::Fault> fault = pf::ParseFault(one);
        if (!fault) {
          std::fprintf(stderr, "%s: not a fault: \"%s\"\n", kFaultVariable, one.c_str());
          std::_Exit(kUnreadableFaultExitCode);
        }
        pf::ArmFault(*fault);
        start = end + 1;
      }
    }
  }
};

const ArmFromEnvironment arm_from_environment;

}  // namespace
