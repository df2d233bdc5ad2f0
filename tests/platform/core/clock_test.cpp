/*
 * Checks a calendar-to-milliseconds conversion against fixed dates, then uses the same conversion
 * to judge the clocks. The zone test builds its own UTC reading from the converted Unix epoch plus
 * the system clock's time since that epoch, so an error in the conversion would upset it too.
 * Readings that move while a test runs are boxed in between one taken before and one taken after.
 * The manual clock moves when told to, so it is compared with exact values.
 */
#include "platform/core/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "scoped_env.h"
#include "support/case_name.h"

namespace qelvar::platform::core {
namespace {

// One row of the table: a civil date and time with the count it must give. Fields may lie outside
// their usual range, as the rows with month 13, day 0 and hour 24 do.
struct CivilCase {
  const char* what;
  int year, month, day, hour, minute, second, ms;
  // Counted from midnight on January 1st of year 1, with Gregorian leap rules applied all the way
  // back. The largest row is 315'537'897'599'999, far beyond 32 bits.
  int64_t expected;
};

class CivilDate : public ::testing::TestWithParam<CivilCase> {};

TEST_P(CivilDate, MillisecondsSinceYearOne) {
  const auto& c = GetParam();
  // For the leap day row, 730'178 whole days have passed since the origin, which is
  // 63'087'379'200'000 ms. The time 12:34:56.789 adds 45'296'789, giving the expected
  // 63'087'424'496'789.
  EXPECT_EQ(MillisecondsFromCivil(c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms),
            c.expected)
      << c.what;
}

// March 1st tells the century rules apart: in 1900 it follows 31 + 28 = 59 days, in 1600 it
// follows 31 + 29 = 60. The last three rows need fields to carry over. Month 13 of 2023 gives
// 738'885 days, the count of 2024-01-01. February 29th 2023 and March 0th at hour 24 give one and
// the same count, 738'579 days, because both mean the midnight that starts March 1st.
INSTANTIATE_TEST_SUITE_P(KnownDates, CivilDate,
                         ::testing::Values(CivilCase{.what = "the origin",
                                                     .year = 1,
                                                     .month = 1,
                                                     .day = 1,
                                                     .hour = 0,
                                                     .minute = 0,
                                                     .second = 0,
                                                     .ms = 0,
                                                     .expected = 0},
                                           CivilCase{.what = "the next day",
                                                     .year = 1,
                                                     .month = 1,
                                                     .day = 2,
                                                     .hour = 0,
                                                     .minute = 0,
                                                     .second = 0,
                                                     .ms = 0,
                                                     .expected = 86'400'000},
                                           CivilCase{.what = "the Unix epoch",
                                                     .year = 1970,
                                                     .month = 1,
                                                     .day = 1,
                                                     .hour = 0,
                                                     .minute = 0,
                                                     .second = 0,
                                                     .ms = 0,
                                                     .expected = 62'135'596'800'000},
                                           CivilCase{.what = "a leap day with every field",
                                                     .year = 2000,
                                                     .month = 2,
                                                     .day = 29,
                                                     .hour = 12,
                                                     .minute = 34,
                                                     .second = 56,
                                                     .ms = 789,
                                                     .expected = 63'087'424'496'789},
                                           CivilCase{.what = "1900 is no leap year",
                                                     .year = 1900,
                                                     .month = 3,
                                                     .day = 1,
                                                     .hour = 0,
                                                     .minute = 0,
                                                     .second = 0,
                                                     .ms = 0,
                                                     .expected = 59'931'705'600'000},
                                           CivilCase{.what = "1600 is a leap year",
                                                     .year = 1600,
                                                     .month = 3,
                                                     .day = 1,
                                                     .hour = 0,
                                                     .minute = 0,
                                                     .second = 0,
                                                     .ms = 0,
                                                     .expected = 50'464'684'800'000},
                                           CivilCase{.what = "the last millisecond of 9999",
                                                     .year = 9999,
                                                     .month = 12,
                                                     .day = 31,
                                                     .hour = 23,
                                                     .minute = 59,
                                                     .second = 59,
                                                     .ms = 999,
                                                     .expected = 315'537'897'599'999},
                                           CivilCase{.what = "month 13 is January of the next year",
                                                     .year = 2023,
                                                     .month = 13,
                                                     .day = 1,
                                                     .hour = 0,
                                                     .minute = 0,
                                                     .second = 0,
                                                     .ms = 0,
                                                     .expected = 63'839'664'000'000},
                                           CivilCase{.what = "day 29 of February 2023 is March 1st",
                                                     .year = 2023,
                                                     .month = 2,
                                                     .day = 29,
                                                     .hour = 0,
                                                     .minute = 0,
                                                     .second = 0,
                                                     .ms = 0,
                                                     .expected = 63'813'225'600'000},
                                           CivilCase{.what = "day 0 is the last day of the month before",
                                                     .year = 2023,
                                                     .month = 3,
                                                     .day = 0,
                                                     .hour = 24,
                                                     .minute = 0,
                                                     .second = 0,
                                                     .ms = 0,
                                                     .expected = 63'813'225'600'000}), ::qelvar::support::CaseName<CivilCase>);

// An independent UTC reading on the year-one scale, taken without LocalNowMilliseconds so that the
// two can be compared.
int64_t UtcNowMilliseconds() {
  const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // The epoch lies 62'135'596'800'000 ms after the origin, and adding the time since 1970 moves
  // the reading onto that scale. The time of day is left to its default arguments.
  return MillisecondsFromCivil(1970, 1, 1) + sinceEpoch.count();
}

// The offset of the user's zone must be in the count: a clock running on UTC
// would show stamina timers hours off for most players.
TEST(Clock, LocalNowFollowsTheTimeZone) {
  struct Zone {
    const char* tz;
    // What local time is ahead of UTC, in milliseconds; negative for zones west of Greenwich.
    int64_t offsetMs;
  };
  // POSIX zone strings carry the opposite sign from everyday use: they state what must be added to
  // local time to reach UTC. So "<+05>-5" is five hours ahead, +18'000'000 ms, and "<-0330>3:30"
  // is three and a half hours behind, -12'600'000 ms. The angle brackets allow digits and signs in
  // the zone's name. The half hour would expose code that handles whole hours only.
  for (const Zone& zone : {Zone{"UTC0", 0}, Zone{"<+05>-5", 5 * 3'600'000},
                           Zone{"<-0330>3:30", -(3 * 3'600'000 + 30 * 60'000)}}) {
    testing::ScopedEnv tz("TZ", std::string(zone.tz));
    // Changing TZ does not by itself guarantee that the C library's zone data follow; tzset reads
    // the variable again.
    tzset();
    // The two UTC readings enclose the local one, so the result must fall between them once
    // shifted by the offset. This needs no guess at how long the calls take.
    const int64_t before = UtcNowMilliseconds();
    const int64_t local = LocalNowMilliseconds();
    const int64_t after = UtcNowMilliseconds();
    EXPECT_GE(local, before + zone.offsetMs) << zone.tz;
    EXPECT_LE(local, after + zone.offsetMs) << zone.tz;
  }
  // Runs after the last ScopedEnv has gone out of scope, so that the C library drops the zone from
  // the loop and later tests do not inherit it.
  tzset();
}

TEST(Clock, SystemAndManualClocks) {
  const SystemClock system;
  // SystemClock must agree with local time, not UTC, so it is bracketed by two calls of
  // LocalNowMilliseconds.
  const int64_t before = LocalNowMilliseconds();
  const int64_t now = system.NowMilliseconds();
  EXPECT_GE(now, before);
  EXPECT_LE(now, LocalNowMilliseconds());

  ManualClock manual(1000);
  // Read through the base type, the way code that is handed a Clock sees it, while the changes go
  // through the manual object.
  const Clock& clock = manual;
  EXPECT_EQ(clock.NowMilliseconds(), 1000);
  // Advance is relative, 1000 + 250 = 1250, whereas Set replaces the time and may move it
  // backwards, here to 7.
  manual.Advance(250);
  EXPECT_EQ(clock.NowMilliseconds(), 1250);
  manual.Set(7);
  EXPECT_EQ(clock.NowMilliseconds(), 7);
}

}  // namespace
}  // namespace qelvar::platform::core
