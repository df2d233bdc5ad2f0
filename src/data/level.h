#pragma once
// The level rule: an exp total walked through an exp table that gives the exp each
// level needs (not a running total).

#include <cstdint>

#include "data/attributes.h"

namespace qelvar::data {

// Things with a level: players and owned items.
class ILevel {
 public:
  virtual ~ILevel() = default;
  virtual int32_t Level() const = 0;
  virtual int32_t MaxLevel() const = 0;
  virtual int32_t CollectExp() const = 0;  // exp gathered towards the next level
  virtual int32_t NextExp() const = 0;     // exp the current level needs
};

struct LevelProgress {
  int32_t level = 1;
  int32_t collectExp = 0;
  bool operator==(const LevelProgress&) const = default;
};

// Without a table (table == nullptr) the level is 1 with nothing gathered. At the
// highest level everything left over stays gathered.
LevelProgress CalculateLevel(int32_t exp, const Int32Attribute* table, int32_t maxLevel);

// The exp the given level needs: the table at that level.
int32_t NeededExp(const Int32Attribute* table, int32_t level, int32_t maxLevel);

// Sum of the table at levels from..to inclusive, saturated to 32 bits.
int32_t SumExp(const Int32Attribute& table, int32_t fromLevel, int32_t toLevel, int32_t maxLevel);

// Fill of an exp bar; 0 when the level needs nothing.
float ExpRate(const ILevel& level);
// Exp still missing for the next level, never below 0.
int32_t RequireExp(const ILevel& level);

// Keeps a computed level with the exp total it came from, so repeated reads are free.
class LevelCache {
 public:
  const LevelProgress& Get(int32_t exp, const Int32Attribute* table, int32_t maxLevel) const {
    if (!computed_ || exp != exp_ || table != table_ || maxLevel != maxLevel_) {
      progress_ = CalculateLevel(exp, table, maxLevel);
      exp_ = exp;
      table_ = table;
      maxLevel_ = maxLevel;
      computed_ = true;
      ++computations_;
    }
    return progress_;
  }
  void Reset() { computed_ = false; }
  int computations() const { return computations_; }

 private:
  mutable bool computed_ = false;
  mutable int32_t exp_ = 0;
  mutable const Int32Attribute* table_ = nullptr;
  mutable int32_t maxLevel_ = 0;
  mutable LevelProgress progress_;
  mutable int computations_ = 0;
};

}  // namespace qelvar::data
