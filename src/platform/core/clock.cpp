/*
 * Computes milliseconds since the start of year 1 and supplies the clocks built on them. Calendar
 * fields become a day count and then milliseconds; the current time is the Unix time moved to that
 * epoch and shifted by the local UTC offset. SystemClock reads it afresh on each call, while
 * ScaledClock reads it once and adds scaled steady time.
 */
#include "platform/core/clock.h"

#include <chrono>
#include <ctime>

namespace qelvar::platform::core {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kMsPerDay = 86'400 * kMsPerSecond;
constexpr int64_t kTicksPerMs = 10'000;  // 100-ns ticks
constexpr int64_t kTicksPerSecond = kTicksPerMs * kMsPerSecond;

int64_t DaysSinceYearOne(int year, int month, int day) {
  // Carry months over into years so that year/month is always valid; days past
  // the month's end are carried by sys_days itself.
  int64_t monthIndex = static_cast<int64_t>(year) * 12 + (month - 1);
  // Division rounding down, also below zero: year 1, month 0 gives index 11, so December of year
  // 0; index -1 gives December of year -1.
  int64_t normYear = monthIndex >= 0 ? monthIndex / 12 : -((-monthIndex + 11) / 12);
  int normMonth = static_cast<int>(monthIndex - normYear * 12) + 1;
  const std::chrono::year_month_day first{std::chrono::year{static_cast<int>(normYear)},
                                          std::chrono::month{static_cast<unsigned>(normMonth)},
                                          std::chrono::day{1}};
  const sys_days yearOne{std::chrono::year{1} / 1 / 1};
  // 1970-01-01 gives 719,162.
  return (sys_days{first} - yearOne).count() + (day - 1);
}

}  // namespace

int64_t MillisecondsFromCivil(int year, int month, int day, int hour, int minute, int second, int ms) {
  return DaysSinceYearOne(year, month, day) * kMsPerDay +
         ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * kMsPerSecond + ms;
}

int64_t LocalNowMilliseconds() {
  const auto now = std::chrono::system_clock::now();
  const auto ticks = std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>>(
                         now.time_since_epoch())
                         .count();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  int64_t offsetSeconds = 0;
  // The offset includes daylight saving, so local time can jump back or ahead. If the conversion
  // fails, the offset stays 0 and the result is UTC.
  if (localtime_r(&seconds, &local) != nullptr) offsetSeconds = local.tm_gmtoff;
  const int64_t unixEpochTicks = MillisecondsFromCivil(1970, 1, 1) * kTicksPerMs;
  const int64_t localTicks = unixEpochTicks + ticks + offsetSeconds * kTicksPerSecond;
  return localTicks / kTicksPerMs;  // positive for any date after year 1: truncation as written
}

Clock::~Clock() = default;

int64_t SystemClock::NowMilliseconds() const {
  return LocalNowMilliseconds();
}

namespace {
int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

ScaledClock::ScaledClock(double rate)
    : rate_(rate), startWall_(LocalNowMilliseconds()), startSteadyNs_(SteadyNanoseconds()) {}

// At rate 60, one real second adds 60,000 ms. Later changes to the system's time or zone have no
// effect, as only the start was read from the wall clock.
int64_t ScaledClock::NowMilliseconds() const {
  const double elapsedMs = static_cast<double>(SteadyNanoseconds() - startSteadyNs_) / 1e6;
  return startWall_ + static_cast<int64_t>(elapsedMs * rate_);
}

}  // namespace qelvar::platform::core
