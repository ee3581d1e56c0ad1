// The progress dialog's behaviour: its range fixed at creation, the throttled refresh,
// the capped count.
#include <gtest/gtest.h>

#include "progress/progress_dialog.h"
#include "recording_dialog.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;

class ProgressDialog : public ::testing::Test {
 protected:
  // The total is set before the dialog is shown, because the dialog's range is taken from it at
  // creation.
  void SetUp() override {
    progress.total_entries.set(115);
    progress.status_text = "Expanding Files";
    dialog = ShowProgressDialog(view);
  }
  ProgressState progress;
  // Declared after progress so that progress exists when view is built from it.
  ProgressView view{progress, "File %d of %d"};
  pf::DialogHandle dialog;
};

TEST_F(ProgressDialog, TakesItsRangeFromTheTotalOnceAndTicksEvery250Ms) {
  EXPECT_TRUE(RecordingDialog::Created());
  EXPECT_EQ(RecordingDialog::RangeMinimum(), 0);
  EXPECT_EQ(RecordingDialog::RangeMaximum(), 115);
  EXPECT_EQ(RecordingDialog::Step(), 1);
  EXPECT_EQ(RecordingDialog::TimerPeriod(), 250u);

  // The manifest's real total arrives later; the range stays.
  progress.total_entries.set(120);
  // A tick of 0 with now at 10000 is well past the throttle, so this refresh goes through.
  progress.last_refresh_tick = 0;
  RefreshProgressDialog(dialog, view, 10000);
  EXPECT_EQ(RecordingDialog::RangeMaximum(), 115);
  // The count text uses the new total of 120, although the bar's range stays at 115.
  EXPECT_EQ(RecordingDialog::Text(kCountControl), "File 0 of 120");
}

TEST_F(ProgressDialog, RefreshesOnlyWhenMoreThan500MsHavePassed) {
  progress.current_entry.set(5);
  struct Case {
    std::uint32_t last;
    std::uint32_t now;
    bool refreshed;
  };
  // A refresh happens only when now > last + 500. So 1500 is too soon and 1501 refreshes. For the
  // last case, 0xFFFFFF00 + 500 wraps to 0xF4, and 0xFFFFFFF0 is above that.
  const Case cases[] = {
      {1000, 1500, false},
      {1000, 1501, true},
      {1000, 1200, false},
      // The sum wraps in 32 bits: right before the wrap every tick refreshes.
      {0xFFFFFF00u, 0xFFFFFFF0u, true},
  };
  for (const Case& c : cases) {
    // Clears what the previous case recorded, so each case sees only its own refresh.
    RecordingDialog::Reset();
    progress.last_refresh_tick = c.last;
    RefreshProgressDialog(dialog, view, c.now);
    EXPECT_EQ(!RecordingDialog::Positions().empty(), c.refreshed) << c.last << " " << c.now;
    // The status text is written only by a refresh, so it stays empty when the throttle holds.
    EXPECT_EQ(RecordingDialog::Text(kStatusControl), c.refreshed ? "Expanding Files" : "");
  }
}

TEST_F(ProgressDialog, CapsTheShownEntryAtTheTotalButNotTheBar) {
  progress.total_entries.set(120);
  progress.current_entry.set(121);  // after the walk: one more than the last entry
  progress.status_text = "Updating Orvane...";
  progress.last_refresh_tick = 0;
  RefreshProgressDialog(dialog, view, 5000);
  EXPECT_EQ(RecordingDialog::Text(kStatusControl), "Updating Orvane...");
  EXPECT_EQ(RecordingDialog::Text(kCountControl), "File 120 of 120");
  // The bar gets the raw position of 121, while the count text is capped at the total.
  EXPECT_EQ(RecordingDialog::Positions(), std::vector<int>{121});
}

TEST_F(ProgressDialog, ItsTimerRefreshesFromTheViewItWasShownWith) {
  progress.current_entry.set(9);
  progress.last_refresh_tick = 0;
  // Fires the dialog's timer. With last_refresh_tick at 0, the refresh reads the fixture's view,
  // showing 9 out of the range total of 115.
  RecordingDialog::Tick();
  EXPECT_EQ(RecordingDialog::Text(kCountControl), "File 9 of 115");
  EXPECT_EQ(RecordingDialog::Positions(), std::vector<int>{9});
}

TEST_F(ProgressDialog, MovesTheBarStraightForTheSplit) {
  // These moves set the bar's position directly, with no throttle. Both are recorded in order.
  MoveProgressBar(dialog, 3);
  MoveProgressBar(dialog, 4);
  MoveProgressBar(pf::DialogHandle(), 5);  // no dialog: nothing to move
  EXPECT_EQ(RecordingDialog::Positions(), (std::vector<int>{3, 4}));
}

TEST(FormatCount, PutsTheNumbersWhereTheFormatSaysOnly) {
  // Each %d takes the next number in turn, negative numbers included.
  EXPECT_EQ(FormatCount("File %d of %d", 3, -2), "File 3 of -2");
  // "%%" becomes a single "%" and uses up no number.
  EXPECT_EQ(FormatCount("%d%% of %d", 50, 100), "50% of 100");
  // "%s" is left as it is. A %d left over after both numbers are used stays literal.
  EXPECT_EQ(FormatCount("%s %d %d %d", 1, 2), "%s 1 2 %d");
  EXPECT_EQ(FormatCount("", 1, 2), "");
}

}  // namespace
}  // namespace qz::test
