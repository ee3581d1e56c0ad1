// A crash fault ends the process at its call, before the call takes effect: a second
// instance of this suite makes a row's first call, is armed to crash at the second, and
// the suite then finds the first call's effect on disk and no trace of the second.
#include <gtest/gtest.h>

#include <cstdlib>

#include "operation_table.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "scratch_folder.h"
#include "self_instance.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;
using pf::FaultOperation;

constexpr char kCrashFlag[] = "--qz-crash-at-second-call";
// Written by the instance only if it outlives the call that was to crash.
constexpr char kSurvivedFile[] = "survived";

// The instance's side: "--qz-crash-at-second-call <folder> <operation name>".
[[noreturn]] void CrashAtSecondCall(const std::string& folder, FaultOperation operation) {
  const OperationRow& row = RowOf(operation);
  OperationFixture fixture(folder);
  row.prepare(fixture);
  pf::ArmFault({.operation = operation, .nth = 2, .mode = pf::FaultMode::kCrash, .error = 0});
  row.call(fixture, 1);
  row.call(fixture, 2);
  pf::DisarmFaults();
  WriteText(folder + kSurvivedFile, "");
  std::_Exit(0);
}

class CrashEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::vector<std::string> arguments = OwnArguments();
    if (arguments.size() != 3 || arguments[0] != kCrashFlag) return;
    const std::optional<FaultOperation> operation = pf::FaultOperationNamed(arguments[2]);
    if (operation) CrashAtSecondCall(arguments[1], *operation);
    std::_Exit(2);
  }
};

[[maybe_unused]] ::testing::Environment* const crash_environment =
    ::testing::AddGlobalTestEnvironment(new CrashEnvironment);

// The operations whose effect shows on disk.
std::vector<FaultOperation> OperationsWithEffects() {
  std::vector<FaultOperation> operations;
  for (const OperationRow& row : OperationRows()) {
    if (row.took_effect) operations.push_back(row.operation);
  }
  return operations;
}

std::string NameOf(const ::testing::TestParamInfo<FaultOperation>& info) {
  std::string name;
  for (const char c : pf::FaultOperationName(info.param)) {
    if (c != ' ') name += c;
  }
  return name;
}

class CrashAt : public ::testing::TestWithParam<FaultOperation> {};

TEST_P(CrashAt, EndsTheProcessBeforeTheCallTakesEffect) {
  ScratchFolder folder;
  SelfInstance instance({kCrashFlag, folder.path(), std::string(pf::FaultOperationName(GetParam()))});
  ASSERT_TRUE(instance.started());
  EXPECT_EQ(instance.ExitCode(), pf::kFaultCrashExitCode);
  EXPECT_FALSE(pf::PathExists(folder / kSurvivedFile)) << "the process went on past the crash";
  const OperationRow& row = RowOf(GetParam());
  EXPECT_EQ(row.took_effect(folder.path(), 1), std::optional<bool>(true)) << "the call before the crash";
  EXPECT_EQ(row.took_effect(folder.path(), 2), std::optional<bool>(false)) << "the call that crashed";
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashAt, ::testing::ValuesIn(OperationsWithEffects()), NameOf);

}  // namespace
}  // namespace qz::test
