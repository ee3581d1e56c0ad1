// A stamping whose write fails, made real on the native build: the process may not make
// any file longer than the main executable already is (RLIMIT_FSIZE), and the executable's
// build record would run past its end. The write then fails as on a full disk.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include "apply/build_stamp.h"
#include "installation_fixture.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "recording_ui.h"
#include "run/update_worker.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;

// Limits the size of every file the process writes, for the life of the object.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // Writing past the limit would end the process with SIGXFSZ; ignored, it fails instead.
    saved_handler_ = signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, saved_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t saved_handler_{};
};

// A main executable that ends three bytes after its build marker.
Bytes ExecutableEndingInItsMarker() {
  Bytes exe = MainExecutable(5000, 100, std::string::npos);
  const std::string tail = std::string(kBuildMarker) + "003";
  exe.insert(exe.end(), tail.begin(), tail.end());
  return exe;
}

TEST(StampBuildNumber, AFailedWriteWarnsAndFailsTheRun) {
  Installation inst;
  inst.WriteParameterFile("[Build]\nversion=391\n");
  inst.WriteManifest("[Core]\nNumFiles=0\n");
  const Bytes exe = ExecutableEndingInItsMarker();
  WriteBytes(inst.App("Orvane7.exe"), exe);
  {
    FileSizeLimit limit(exe.size());
    EXPECT_EQ(StampBuildNumber(inst.App("Orvane7.exe"), 391), UpdateResult::kStampWriteFailed);
    // The worker records the stamping's failure as the run's.
    UpdateWorker(&inst.run);
  }
  const ShownMessage warning{"Orvane Registration Error", "Installation Error BUILDNUMBER 198:5",
                             pf::MessageStyle::kOkWarning};
  ASSERT_GE(RecordingUi::Shown().size(), 2u);
  EXPECT_EQ(RecordingUi::Shown()[0], warning);
  EXPECT_EQ(RecordingUi::Shown()[1], warning);
  EXPECT_EQ(pf::ReadProfileString("Status", "CurStat", "", 255, inst.Work("QZUpdate.ini")), "4");
  EXPECT_EQ(pf::ReadProfileString("Status", "ErrorCode", "", 255, inst.Work("QZUpdate.ini")), "-198");
  EXPECT_EQ(inst.run.flags.finish_state.get(), kFinishStateDone);
}

}  // namespace
}  // namespace qz::test
