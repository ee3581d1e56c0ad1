// The unattended mode's pieces: the switches read from the command line, the messages
// written to RegLog.txt instead of shown, and the exit code each outcome of the walk gives.
#include <gtest/gtest.h>

#include "common/messages.h"
#include "common/product.h"
#include "common/texts.h"
#include "helper_process.h"
#include "installation_fixture.h"
#include "platform/files.h"
#include "recording_ui.h"
#include "run/preflight.h"
#include "run/run_outcome.h"
#include "run/unattended.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;

TEST(RunSwitches, AreReadOnlyForAnUnattendedRun) {
  struct Case {
    std::vector<std::string> arguments;
    RunSwitches expected;
  };
  const Case cases[] = {
      {{}, {}},
      {{"/quiet"}, {.quiet = true}},
      {{"-QUIET"}, {.quiet = true}},
      {{"/Quiet", "/BACKUP"}, {.quiet = true, .backup = true}},
      {{"-backup", "/quiet"}, {.quiet = true, .backup = true}},
      // Without the quiet switch the command line is ignored, as it always was.
      {{"/backup"}, {}},
      {{"quiet"}, {}},
      {{"/quiet2"}, {}},
      {{"//quiet"}, {}},
      {{"/"}, {}},
      // Other words beside it are ignored too.
      {{"/quiet", "/S", "C:\\Some Folder"}, {.quiet = true}},
      {{"/quiet", "backup"}, {.quiet = true}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += argument + " ";
    EXPECT_EQ(ReadSwitches(c.arguments), c.expected) << shown;
  }
}

// Each message goes to RegLog.txt as one line instead of a box; the backup question is
// answered as the switches say, every other question No.
TEST(UnattendedMessages, AreLoggedAndAnsweredWithoutABox) {
  for (const bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "with /backup" : "without /backup");
    RecordingUi::Reset();
    UnattendedMessages unattended(backup);
    RouteMessages(&unattended);
    const std::uint64_t from = RegLogSize();
    EXPECT_EQ(ShowTextMessage(TextId::kBackupQuestion, pf::MessageStyle::kYesNo),
              backup ? pf::MessageAnswer::kYes : pf::MessageAnswer::kNo);
    EXPECT_EQ(ShowTextMessage(TextId::kNoBackupFolder, pf::MessageStyle::kYesNo), pf::MessageAnswer::kNo);
    EXPECT_EQ(ShowUserMessage("Unknown Orvane Version.", "Orvane Error", pf::MessageStyle::kOk),
              pf::MessageAnswer::kOk);
    ShowRegistrationWarning("Installation Error BUILDNUMBER 116:5");
    EXPECT_EQ(ShowUserMessage("two\r\nlines", "Caption", pf::MessageStyle::kOk), pf::MessageAnswer::kOk);
    RouteMessages(nullptr);

    EXPECT_EQ(RegLogSince(from),
              std::string("Unattended: Orvane Updater: Do you want to backup your existing Orvane?") +
                  (backup ? " [Yes]" : " [No]") +
                  "\r\n"
                  "Unattended: Orvane Updater: The backup folder could not be created. Do you want to "
                  "continue without backup? [No]\r\n"
                  "Unattended: Orvane Error: Unknown Orvane Version.\r\n"
                  "Unattended: Orvane Registration Error: Installation Error BUILDNUMBER 116:5\r\n"
                  "Unattended: Caption: two  lines\r\n");
    EXPECT_TRUE(RecordingUi::Shown().empty()) << "a box was shown";
  }
  // Routed back, a message is a box again.
  RecordingUi::Reset();
  ShowText(TextId::kNoFiles);
  EXPECT_EQ(RecordingUi::Shown().size(), 1u);
}

TEST(RunOutcome, EachResultOfTheWalkHasItsExitCode) {
  const std::pair<UpdateResult, int> cases[] = {
      {UpdateResult::kComplete, 0},          {UpdateResult::kWalkIncomplete, 14},
      {UpdateResult::kStampNotDone, 14},     {UpdateResult::kStampWriteFailed, 14},
      {UpdateResult::kStampCloseFailed, 14}, {UpdateResult::kNotEnoughSpace, 13},
      {UpdateResult::kUndoIncomplete, 15},   {UpdateResult::kJournalDamaged, 16},
  };
  for (const auto& [result, code] : cases) {
    EXPECT_EQ(ExitCodeOf(OutcomeOf(result)), code) << static_cast<int>(result);
  }
}

// An unattended run waits for the application at most its limit: a start-up mutex that
// another process (the application starting) holds past it is an application that runs,
// told as the guard tells it. Nothing is held afterwards, so nothing of the work folder
// is touched either.
TEST(Preflight, AStartUpMutexHeldPastTheLimitIsAnApplicationThatRuns) {
  HelperProcess starting({std::string(kStartUpMutexName), ""}, HelperEnding::kLetGo);
  ASSERT_TRUE(starting.WaitUntilHolding());
  RecordingUi::Reset();
  RunState run;
  run.wait_limit = 200;
  EXPECT_FALSE(PreflightAndStage(run).has_value());
  EXPECT_EQ(run.outcome.get(), RunOutcome::kApplicationRunning);
  EXPECT_FALSE(run.startup_mutex.valid());
  EXPECT_EQ(RecordingUi::Shown(),
            (std::vector<ShownMessage>{
                {"Error", "Please Quit Orvane before running this Updater", pf::MessageStyle::kOk}}));
}

}  // namespace
}  // namespace qz::test
