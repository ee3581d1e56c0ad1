// The time of the update log's file lines, "MM/DD/YY HH:MM:SS", for fixed local times:
// each row holds a time where a likely mistake would show.
#include <gtest/gtest.h>

#include <string>

#include "apply/backup.h"

namespace qz {
namespace {

TEST(FormatLogTimestamp, WritesMonthDayTwoDigitYearAndTheTwentyFourHourClock) {
  struct Case {
    const char* shows;
    platform::LocalTime time;
    std::string expected;
  };
  const Case cases[] = {
      {"single digits zero-padded; month before day", {2024, 3, 7, 9, 5, 2}, "03/07/24 09:05:02"},
      {"a day above 12 after the month; afternoon hours", {1999, 12, 31, 23, 59, 59}, "12/31/99 23:59:59"},
      {"midnight as 00; a year ending in 00", {2000, 1, 2, 0, 0, 0}, "01/02/00 00:00:00"},
      {"noon as 12; a year whose last two digits start with 0", {2009, 11, 4, 12, 40, 30}, "11/04/09 12:40:30"},
      {"the afternoon hour after noon as 13", {2031, 10, 28, 13, 10, 10}, "10/28/31 13:10:10"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatLogTimestamp(c.time), c.expected) << c.shows;
  }
}

}  // namespace
}  // namespace qz
