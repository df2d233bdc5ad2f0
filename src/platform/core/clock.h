#pragma once

#include <cstdint>

namespace qelvar::platform::core {

// Local wall-clock time (the user's time zone) in whole milliseconds since
// 0001-01-01 00:00: 100-ns ticks of the local date-time divided by 10,000.
int64_t LocalNowMilliseconds();

// Milliseconds since 0001-01-01 00:00 of a proleptic Gregorian date and time.
// Fields out of their range carry over (month 13 is January of the next year,
// day 0 the last day of the previous month, hour 24 the next day).
int64_t MillisecondsFromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                              int ms = 0);

// The time seen by game rules; injected so that tests and headless runs control it.
class Clock {
 public:
  virtual ~Clock();
  virtual int64_t NowMilliseconds() const = 0;
};

class SystemClock : public Clock {
 public:
  int64_t NowMilliseconds() const override;
};

// Real time run `rate` times faster from the moment it is made: a test server's
// clock, on which an hour of stamina comes back in seconds.
class ScaledClock : public Clock {
 public:
  explicit ScaledClock(double rate);
  int64_t NowMilliseconds() const override;
  double Rate() const { return rate_; }

 private:
  double rate_;
  int64_t startWall_;      // the game's time at the start
  int64_t startSteadyNs_;  // a steady reading at the start
};

class ManualClock : public Clock {
 public:
  explicit ManualClock(int64_t start) : now_(start) {}
  int64_t NowMilliseconds() const override { return now_; }
  void Set(int64_t now) { now_ = now; }
  void Advance(int64_t milliseconds) { now_ += milliseconds; }

 private:
  int64_t now_;
};

}  // namespace qelvar::platform::core
