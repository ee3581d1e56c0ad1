// A file that another program holds for a moment (a virus scanner, an indexer): the
// operation is tried again after growing pauses and succeeds once the hold ends; a hold that
// outlasts the patience fails the operation as before and names the file in RegLog.txt; a
// failure for any other reason comes back at once.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <thread>

#include "apply/discard_file.h"
#include "common/held_files.h"
#include "installation_fixture.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/scoped_file.h"
#include "scratch_folder.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;
using pf::FaultMode;
using pf::FaultOperation;

TEST(HoldPatience, PausesDoubleAndStopAtEitherBound) {
  struct Case {
    std::uint32_t waited_on_operation;
    std::uint64_t waited_in_run;
    std::optional<std::uint32_t> pause;
  };
  const Case cases[] = {
      {0, 0, 25},          {25, 25, 50},      {75, 75, 100},       {775, 5000, 800},
      {1575, 1575, 425},   // cut to what is left of the operation's 2 s
      {2000, 2000, {}},    // the operation gives up
      {0, 59990, 10},      // cut to what is left of the run's minute
      {100, 60000, {}},    // the run waited all it may: no more pauses for anyone
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PauseBeforeNextTry(kHoldPatience, c.waited_on_operation, c.waited_in_run), c.pause)
        << c.waited_on_operation << " ms on the operation, " << c.waited_in_run << " ms in the run";
  }
  // The whole schedule of one operation: eight tries, 2 s of pauses.
  std::vector<std::uint32_t> pauses;
  std::uint32_t waited = 0;
  while (const std::optional<std::uint32_t> pause = PauseBeforeNextTry(kHoldPatience, waited, waited)) {
    pauses.push_back(*pause);
    waited += *pause;
  }
  EXPECT_EQ(pauses, (std::vector<std::uint32_t>{25, 50, 100, 200, 400, 800, 425}));
}

// One waiting operation on a fresh file "a" of the scratch folder, and whether its effect is there.
struct HeldOperation {
  const char* name;
  FaultOperation operation;
  std::function<bool(const ScratchFolder&)> call;
  std::function<bool(const ScratchFolder&)> took_effect;
};

const std::vector<HeldOperation>& HeldOperations() {
  static const std::vector<HeldOperation> operations = {
      {"open", FaultOperation::kOpen,
       [](const ScratchFolder& f) {
         return pf::ScopedFile(OpenFileWaitingOutHolds(f / "a", pf::OpenMode::kReadExclusiveExisting)).valid();
       },
       nullptr},
      {"move", FaultOperation::kMove, [](const ScratchFolder& f) { return MoveFileWaitingOutHolds(f / "a", f / "b"); },
       [](const ScratchFolder& f) { return pf::PathExists(f / "b") && !pf::PathExists(f / "a"); }},
      {"delete", FaultOperation::kDelete, [](const ScratchFolder& f) { return DeleteFileWaitingOutHolds(f / "a"); },
       [](const ScratchFolder& f) { return !pf::PathExists(f / "a"); }},
      {"copy", FaultOperation::kCopy,
       [](const ScratchFolder& f) { return CopyFileWaitingOutHolds(f / "a", f / "b", /*overwrite=*/false); },
       [](const ScratchFolder& f) { return pf::PathExists(f / "b") && ReadText(f / "b") == "old"; }},
      {"profile write", FaultOperation::kProfileWrite,
       [](const ScratchFolder& f) { return WriteProfileStringWaitingOutHolds("Status", "CurStat", "3", f / "a"); },
       [](const ScratchFolder& f) { return ReadText(f / "a").find("CurStat=3") != std::string::npos; }},
  };
  return operations;
}

class HeldFiles : public ::testing::Test {
 protected:
  void TearDown() override {
    pf::DisarmFaults();
    pf::StopCountingCalls();
  }
  ScratchFolder folder;
};

TEST_F(HeldFiles, ABriefHoldIsWaitedOut) {
  for (const HeldOperation& held : HeldOperations()) {
    for (const std::uint32_t error : {pf::kErrorSharingViolation, pf::kErrorAccessDenied}) {
      SCOPED_TRACE(std::string(held.name) + ", error " + std::to_string(error));
      static_cast<void>(pf::DeleteFile(folder / "b"));
      WriteText(folder / "a", "old");
      const std::uint64_t log_before = RegLogSize();
      pf::ArmFault({.operation = held.operation, .nth = 1, .mode = FaultMode::kHeld, .error = error, .times = 3});
      EXPECT_TRUE(held.call(folder));
      EXPECT_EQ(pf::CallCount(held.operation), 4u) << "three held tries and the one that got through";
      pf::DisarmFaults();
      if (held.took_effect) {
        EXPECT_TRUE(held.took_effect(folder));
      }
      EXPECT_EQ(RegLogSince(log_before), "") << "a hold that ended is no failure";
    }
  }
}

TEST_F(HeldFiles, AHoldThatOutlastsThePatienceFailsAsBeforeAndNamesTheFile) {
  for (const HeldOperation& held : HeldOperations()) {
    // Access denied is said as it is: it may have a cause of the file's own.
    const std::uint32_t error = held.operation == FaultOperation::kDelete ? pf::kErrorAccessDenied
                                                                          : pf::kErrorSharingViolation;
    SCOPED_TRACE(held.name);
    static_cast<void>(pf::DeleteFile(folder / "b"));
    WriteText(folder / "a", "old");
    const std::uint64_t log_before = RegLogSize();
    pf::ArmFault({.operation = held.operation, .nth = 1, .mode = FaultMode::kHeld, .error = error, .times = 8});
    EXPECT_FALSE(held.call(folder));
    EXPECT_EQ(pf::LastError(), error) << "the caller learns why, not what the log line did";
    // Eight tries; an open's count has the log's own open after them.
    EXPECT_EQ(pf::CallCount(held.operation), held.operation == FaultOperation::kOpen ? 9u : 8u);
    pf::DisarmFaults();
    if (held.took_effect) {
      EXPECT_FALSE(held.took_effect(folder));
    }
    // Natively no program is named: the emulation cannot tell who holds a file.
    EXPECT_EQ(RegLogSince(log_before),
              (error == pf::kErrorAccessDenied ? "Access Denied: " : "File In Use: ") + (folder / "a") + "\r\n");
  }
}

TEST_F(HeldFiles, OtherFailuresComeBackAtOnce) {
  WriteText(folder / "a", "old");
  ASSERT_TRUE(pf::SetAttributesReadOnly(folder / "a"));
  const std::uint64_t log_before = RegLogSize();
  pf::StartCountingCalls();  // from here on, only the calls under test open a file
  // A full disk; a missing file; access denied where the caller says that it has a cause
  // of its own (a read-only file opened for writing).
  pf::ArmFault({.operation = FaultOperation::kCopy, .nth = 1, .mode = FaultMode::kAlways, .error = pf::kErrorDiskFull});
  EXPECT_FALSE(CopyFileWaitingOutHolds(folder / "a", folder / "b", /*overwrite=*/false));
  EXPECT_EQ(pf::CallCount(FaultOperation::kCopy), 1u);
  EXPECT_FALSE(MoveFileWaitingOutHolds(folder / "missing", folder / "b"));
  EXPECT_EQ(pf::CallCount(FaultOperation::kMove), 1u);
  pf::ArmFault({.operation = FaultOperation::kOpen, .nth = 1, .mode = FaultMode::kHeld,
                .error = pf::kErrorAccessDenied, .times = 3});
  EXPECT_FALSE(pf::ScopedFile(OpenFileWaitingOutHolds(folder / "a", pf::OpenMode::kReadWriteExclusiveExisting,
                                                      HoldErrors::kSharingOnly))
                   .valid());
  EXPECT_EQ(pf::LastError(), pf::kErrorAccessDenied);
  EXPECT_EQ(pf::CallCount(FaultOperation::kOpen), 1u);
  // Access denied where no file stands (a folder that may not be written, a read-only
  // volume) or where a folder does: no hold can be waited out.
  pf::ArmFault({.operation = FaultOperation::kOpen, .nth = 1, .mode = FaultMode::kHeld,
                .error = pf::kErrorAccessDenied, .times = 3});
  EXPECT_FALSE(pf::ScopedFile(OpenFileWaitingOutHolds(folder / "new", pf::OpenMode::kWriteExclusiveCreateNew)).valid());
  EXPECT_EQ(pf::CallCount(FaultOperation::kOpen), 1u);
  ASSERT_EQ(pf::CreateFolder(folder / "folder"), 0u);
  EXPECT_FALSE(DeleteFileWaitingOutHolds(folder / "folder"));
  EXPECT_EQ(pf::CallCount(FaultOperation::kDelete), 1u);
  // A read-only file is discarded at the second deletion, its attribute cleared between.
  EXPECT_TRUE(DiscardFile(folder / "a"));
  EXPECT_EQ(pf::CallCount(FaultOperation::kDelete), 3u);
  pf::DisarmFaults();
  EXPECT_EQ(RegLogSince(log_before), "");
}

TEST_F(HeldFiles, AFileAnotherHandleHoldsForAMomentIsMovedOnceLetGo) {
  WriteText(folder / "a", "new");
  pf::FileHandle holder = pf::OpenFile(folder / "a", pf::OpenMode::kReadExclusiveExisting);
  ASSERT_TRUE(holder.valid());
  std::thread scanner([&] {
    pf::SleepMilliseconds(150);
    static_cast<void>(pf::CloseFile(holder));
  });
  const bool moved = MoveFileWaitingOutHolds(folder / "a", folder / "b");
  scanner.join();
  EXPECT_TRUE(moved);
  EXPECT_EQ(ReadText(folder / "b"), "new");
}

}  // namespace
}  // namespace qz::test
