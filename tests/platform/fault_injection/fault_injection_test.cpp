// The fault-injection points, on both backends: for every named operation, a fault armed
// once fails exactly the Nth call with its error, one armed always fails every call from
// the Nth on, a disarmed one fails nothing, and the calls are counted. A failed call
// leaves nothing on disk; a failed close still closes.
#include <gtest/gtest.h>

#include <thread>

#include "operation_table.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "scratch_folder.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;
using pf::FaultMode;
using pf::FaultOperation;

std::string NameOf(const ::testing::TestParamInfo<FaultOperation>& info) {
  std::string name;
  for (const char c : pf::FaultOperationName(info.param)) {
    if (c != ' ') name += c;
  }
  return name;
}

class EachOperation : public ::testing::TestWithParam<FaultOperation> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(row.prepare(fixture)); }
  void TearDown() override {
    pf::DisarmFaults();
    pf::StopCountingCalls();
  }

  // Makes calls 1 to kCallsPerRow; what each gave back, with the last error after a failure.
  std::vector<std::string> CallEach() {
    std::vector<std::string> outcomes;
    for (int n = 1; n <= kCallsPerRow; ++n) {
      std::string outcome = row.call(fixture, n);
      if (outcome == kFailed) outcome += " " + std::to_string(pf::LastError());
      outcomes.push_back(outcome);
    }
    return outcomes;
  }

  // What each call left on disk, once the fixture's handles are closed: "done", "as before"
  // or "half done".
  std::vector<std::string> Effects() {
    pf::DisarmFaults();
    for (pf::FileHandle& file : fixture.files) {
      // the test's own handle; its close is not what is checked
      if (file.valid()) static_cast<void>(pf::CloseFile(file));
      file = pf::FileHandle();
    }
    std::vector<std::string> effects;
    for (int n = 1; n <= kCallsPerRow; ++n) {
      const std::optional<bool> effect = row.took_effect(fixture.folder, n);
      effects.push_back(!effect ? "half done" : *effect ? "done" : "as before");
    }
    return effects;
  }

  const OperationRow& row = RowOf(GetParam());
  ScratchFolder folder;
  OperationFixture fixture{folder.path()};
};

const std::string kOk = kSucceeded;

TEST_P(EachOperation, ArmedOnceFailsTheNthCallOnly) {
  pf::ArmFault({.operation = GetParam(), .nth = 2, .mode = FaultMode::kOnce, .error = pf::kErrorDiskFull});
  EXPECT_EQ(CallEach(), (std::vector<std::string>{kOk, "failed 112", kOk}));
  if (row.took_effect) {
    EXPECT_EQ(Effects(), (std::vector<std::string>{"done", "as before", "done"}));
  }
}

TEST_P(EachOperation, ArmedAlwaysFailsEveryCallFromTheNthOn) {
  pf::ArmFault({.operation = GetParam(), .nth = 2, .mode = FaultMode::kAlways, .error = pf::kErrorAccessDenied});
  EXPECT_EQ(CallEach(), (std::vector<std::string>{kOk, "failed 5", "failed 5"}));
  if (row.took_effect) {
    EXPECT_EQ(Effects(), (std::vector<std::string>{"done", "as before", "as before"}));
  }
}

TEST_P(EachOperation, ArmedHeldFailsTheNthCallAndTheNextThenLetsThrough) {
  pf::ArmFault({.operation = GetParam(), .nth = 1, .mode = FaultMode::kHeld, .error = pf::kErrorSharingViolation,
                .times = 2});
  EXPECT_EQ(CallEach(), (std::vector<std::string>{"failed 32", "failed 32", kOk}));
  if (row.took_effect) {
    EXPECT_EQ(Effects(), (std::vector<std::string>{"as before", "as before", "done"}));
  }
}

TEST_P(EachOperation, DisarmedFailsNothing) {
  pf::ArmFault({.operation = GetParam(), .nth = 1, .mode = FaultMode::kAlways, .error = pf::kErrorSharingViolation});
  pf::DisarmFaults();
  EXPECT_EQ(CallEach(), (std::vector<std::string>(kCallsPerRow, kOk)));
}

TEST_P(EachOperation, CountsItsCallsWhileCounting) {
  pf::StartCountingCalls();
  CallEach();
  EXPECT_EQ(pf::CallCount(GetParam()), static_cast<std::uint32_t>(kCallsPerRow));
  pf::StopCountingCalls();
  CallEach();
  EXPECT_EQ(pf::CallCount(GetParam()), static_cast<std::uint32_t>(kCallsPerRow)) << "counted while not counting";
}

INSTANTIATE_TEST_SUITE_P(Operations, EachOperation, ::testing::ValuesIn(pf::kFaultOperations), NameOf);

TEST(FaultInjection, AFaultOnOneOperationLeavesTheOthersAlone) {
  ScratchFolder folder;
  pf::ArmFault({.operation = FaultOperation::kDelete, .nth = 1, .mode = FaultMode::kAlways, .error = 5});
  pf::ArmFault({.operation = FaultOperation::kMove, .nth = 2, .mode = FaultMode::kOnce, .error = 32});
  WriteText(folder / "a", "a");  // open, write and close are not armed
  EXPECT_TRUE(pf::MoveFile(folder / "a", folder / "b"));
  EXPECT_FALSE(pf::MoveFile(folder / "b", folder / "c"));
  EXPECT_EQ(pf::LastError(), 32u);
  EXPECT_FALSE(pf::DeleteFile(folder / "b"));
  EXPECT_EQ(pf::LastError(), 5u);
  // Arming an operation again starts its count again.
  pf::ArmFault({.operation = FaultOperation::kMove, .nth = 1, .mode = FaultMode::kOnce, .error = 112});
  EXPECT_FALSE(pf::MoveFile(folder / "b", folder / "c"));
  EXPECT_EQ(pf::LastError(), 112u);
  pf::DisarmFaults();
  EXPECT_TRUE(pf::DeleteFile(folder / "b"));
}

TEST(FaultInjection, AFailedCloseStillCloses) {
  ScratchFolder folder;
  const std::string path = folder / "held";
  const pf::FileHandle file = pf::OpenFile(path, pf::OpenMode::kWriteExclusiveCreateAlways);
  ASSERT_TRUE(file.valid());
  pf::ArmFault({.operation = FaultOperation::kClose, .nth = 1, .mode = FaultMode::kOnce, .error = 5});
  EXPECT_FALSE(pf::CloseFile(file));
  EXPECT_EQ(pf::LastError(), 5u);
  pf::DisarmFaults();
  // Nothing holds the file any more: an exclusive open and a delete both work.
  const pf::FileHandle again = pf::OpenFile(path, pf::OpenMode::kReadExclusiveExisting);
  EXPECT_TRUE(again.valid()) << "error " << pf::LastError();
  if (again.valid()) {
    EXPECT_TRUE(pf::CloseFile(again));
  }
  EXPECT_TRUE(pf::DeleteFile(path)) << "error " << pf::LastError();
}

TEST(FaultInjection, AFailedCopyOverAnExistingTargetLeavesItAsItWas) {
  ScratchFolder folder;
  WriteText(folder / "source", "new bytes");
  WriteText(folder / "target", "old");
  pf::ArmFault({.operation = FaultOperation::kCopy, .nth = 1, .mode = FaultMode::kOnce, .error = 112});
  EXPECT_FALSE(pf::CopyFile(folder / "source", folder / "target", /*overwrite=*/true));
  pf::DisarmFaults();
  EXPECT_EQ(ReadText(folder / "target"), "old");
}

TEST(FaultInjection, CountsCallsFromEveryThread) {
  ScratchFolder folder;
  constexpr int kCallsPerThread = 500;
  pf::StartCountingCalls();
  auto make_calls = [&] {
    // clean-up or setup: what cannot go does not matter here
    for (int i = 0; i < kCallsPerThread; ++i) static_cast<void>(pf::DeleteFile(folder / "none"));
  };
  std::thread other(make_calls);
  make_calls();
  other.join();
  EXPECT_EQ(pf::CallCount(FaultOperation::kDelete), 2u * kCallsPerThread);
  EXPECT_EQ(pf::CallCount(FaultOperation::kOpen), 0u);
  pf::StopCountingCalls();
}

TEST(FaultText, ReadsAndWritesTheArmingForm) {
  const pf::Fault fault{.operation = FaultOperation::kLzRead, .nth = 7, .mode = FaultMode::kCrash, .error = 0};
  EXPECT_EQ(pf::FaultText(fault), "LZ read:7:crash:0");
  const std::optional<pf::Fault> parsed = pf::ParseFault("lz READ:7:Crash:0");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(pf::FaultText(*parsed), "LZ read:7:crash:0");
  EXPECT_EQ(pf::FaultText(*pf::ParseFault("create folder:12:always:112")), "create folder:12:always:112");
  EXPECT_EQ(pf::FaultText(*pf::ParseFault("Move:2:HELD:5:3")), "move:2:held:5:3");
  EXPECT_EQ(pf::ParseFault("move:2:held:5:3")->times, 3u);
  for (const char* wrong : {"write:0:once:5", "write:1:sometimes:5", "write:1:once", "rename:1:once:5",
                            "write:x:once:5", "write:1:once:5:6", "write:-1:once:5", "", "move:2:held:32",
                            "move:2:held:32:0", "move:2:held:32:x", "move:2:held:32:3:1"}) {
    EXPECT_FALSE(pf::ParseFault(wrong)) << wrong;
  }
}

}  // namespace
}  // namespace qz::test
