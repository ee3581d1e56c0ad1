// The text logs the updater adds to (RegLog.txt, the update log, the backup list) keep whole
// lines: a line that a full disk cut short is cut off again, so the next line starts a line
// of its own and never runs into the torn one.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/update_log.h"
#include "platform/fault_injection.h"
#include "scratch_folder.h"

namespace qz::test {
namespace {

namespace pf = qz::platform;

TEST(AppendLogLine, KeepsWholeLinesWhenAWriteFails) {
  struct Case {
    const char* shows;
    std::optional<pf::FaultMode> second_line_fails;  // how the write of the second line fails
    std::string log;
  };
  const Case cases[] = {
      {"every line written", std::nullopt, "first.txt\r\nsecond.txt\r\nthird.txt\r\n"},
      {"the second cut short part-way: what landed of it goes", pf::FaultMode::kPartial,
       "first.txt\r\nthird.txt\r\n"},
      {"the second failed before anything landed", pf::FaultMode::kOnce, "first.txt\r\nthird.txt\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    ScratchFolder scratch;
    const std::string log = scratch / "QZBackup.lst";
    AppendLogLine(log, "first.txt\r\n");
    if (c.second_line_fails) {
      pf::ArmFault({.operation = pf::FaultOperation::kWrite, .nth = 1, .mode = *c.second_line_fails});
    }
    AppendLogLine(log, "second.txt\r\n");
    pf::DisarmFaults();
    AppendLogLine(log, "third.txt\r\n");
    EXPECT_EQ(ReadText(log), c.log);
  }
}

}  // namespace
}  // namespace qz::test
