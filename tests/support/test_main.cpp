// The entry of every test suite. Each test starts with an empty record of message boxes
// and of the dialog.
#include <gtest/gtest.h>

#include "recording_dialog.h"
#include "recording_ui.h"

namespace {
class ResetRecordingUi : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    qz::test::RecordingUi::Reset();
    qz::test::RecordingDialog::Reset();
  }
};
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetRecordingUi);
  return RUN_ALL_TESTS();
}
