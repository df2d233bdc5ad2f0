#include "platform/core/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "scoped_env.h"

namespace qelvar::platform::core {
namespace {

struct CivilCase {
  const char* what;
  int year, month, day, hour, minute, second, ms;
  int64_t expected;
};

class CivilDate : public ::testing::TestWithParam<CivilCase> {};

TEST_P(CivilDate, MillisecondsSinceYearOne) {
  const auto& c = GetParam();
  EXPECT_EQ(MillisecondsFromCivil(c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms),
            c.expected)
      << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    KnownDates, CivilDate,
    ::testing::Values(
        CivilCase{"the origin", 1, 1, 1, 0, 0, 0, 0, 0},
        CivilCase{"the next day", 1, 1, 2, 0, 0, 0, 0, 86'400'000},
        CivilCase{"the Unix epoch", 1970, 1, 1, 0, 0, 0, 0, 62'135'596'800'000},
        CivilCase{"a leap day with every field", 2000, 2, 29, 12, 34, 56, 789, 63'087'424'496'789},
        CivilCase{"1900 is no leap year", 1900, 3, 1, 0, 0, 0, 0, 59'931'705'600'000},
        CivilCase{"1600 is a leap year", 1600, 3, 1, 0, 0, 0, 0, 50'464'684'800'000},
        CivilCase{"the last millisecond of 9999", 9999, 12, 31, 23, 59, 59, 999, 315'537'897'599'999},
        CivilCase{"month 13 is January of the next year", 2023, 13, 1, 0, 0, 0, 0, 63'839'664'000'000},
        CivilCase{"day 29 of February 2023 is March 1st", 2023, 2, 29, 0, 0, 0, 0, 63'813'225'600'000},
        CivilCase{"day 0 is the last day of the month before", 2023, 3, 0, 24, 0, 0, 0,
                  63'813'225'600'000}));

int64_t UtcNowMilliseconds() {
  const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return MillisecondsFromCivil(1970, 1, 1) + sinceEpoch.count();
}

// The offset of the user's zone must be in the count: a clock running on UTC
// would show stamina timers hours off for most players.
TEST(Clock, LocalNowFollowsTheTimeZone) {
  struct Zone {
    const char* tz;
    int64_t offsetMs;
  };
  for (const Zone& zone : {Zone{"UTC0", 0}, Zone{"<+05>-5", 5 * 3'600'000},
                           Zone{"<-0330>3:30", -(3 * 3'600'000 + 30 * 60'000)}}) {
    testing::ScopedEnv tz("TZ", std::string(zone.tz));
    tzset();
    const int64_t before = UtcNowMilliseconds();
    const int64_t local = LocalNowMilliseconds();
    const int64_t after = UtcNowMilliseconds();
    EXPECT_GE(local, before + zone.offsetMs) << zone.tz;
    EXPECT_LE(local, after + zone.offsetMs) << zone.tz;
  }
  tzset();
}

TEST(Clock, SystemAndManualClocks) {
  const SystemClock system;
  const int64_t before = LocalNowMilliseconds();
  const int64_t now = system.NowMilliseconds();
  EXPECT_GE(now, before);
  EXPECT_LE(now, LocalNowMilliseconds());

  ManualClock manual(1000);
  const Clock& clock = manual;
  EXPECT_EQ(clock.NowMilliseconds(), 1000);
  manual.Advance(250);
  EXPECT_EQ(clock.NowMilliseconds(), 1250);
  manual.Set(7);
  EXPECT_EQ(clock.NowMilliseconds(), 7);
}

}  // namespace
}  // namespace qelvar::platform::core
