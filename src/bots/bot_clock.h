#pragma once
// The time a bot plays on. A local store runs on a manual clock that the bot
// moves on itself (a stamina wait costs no real time); a server keeps its own
// clock, which the bot can only read and wait for.

#include <cstdint>

namespace qelvar::bots {

class BotClock {
 public:
  virtual ~BotClock() = default;
  // The game's time in milliseconds since 0001-01-01.
  virtual int64_t Now() = 0;
  // Play time passes: a battle fought, a screen looked at.
  virtual void Spend(int64_t milliseconds) = 0;
  // Waits until the game's time has moved on by `milliseconds` (stamina coming
  // back); false when the clock did not get there.
  virtual bool Wait(int64_t milliseconds) = 0;
};

}  // namespace qelvar::bots
