/*
 * Turns level curves into numbers and does arithmetic on the attribute sets built from them. A
 * curve gives its minimum at level 1 and its maximum at the highest level; between them the
 * level's position, raised to the growth exponent, sets the share of the span. An item's eight
 * curves are evaluated together into the flat half of a CalculationAttributes, whose sums,
 * differences and multiples are then taken field by field. Nothing here changes its operands, so
 * results can be combined in any order of calls.
 */
#include "data/attributes.h"

#include <cmath>

#include "util/pure/numeric.h"

namespace qelvar::data {
namespace {

// Position of a level on the curve, 0 at level 1 and 1 at the highest level, in
// single precision as authored curves expect. The caller handles level <= 1.
float CurvePosition(int32_t currentLevel, int32_t highestLevel, float growth) {
  // Level 5 of 9 gives 4 / 8 = 0.5, which growth 2 bends down to 0.25. highestLevel must be above
  // 1, or this divides by zero.
  const float r = static_cast<float>(currentLevel - 1) / static_cast<float>(highestLevel - 1);
  // With growth 0 the power is 1 for each level past the first, so the curve jumps straight to its
  // top value.
  return std::pow(r, growth);
}

// For flat amounts: 10 times 0.25 is 2.5 and becomes 3, while -2.5 becomes -2.
float CeilFlat(float value, float multiplier) { return std::ceil(value * multiplier); }

}  // namespace

// From 10 to 110 with growth 1, level 5 of 9 gives 10 + 0.5 * 100 = 60. Levels beyond the highest
// are not clamped: level 10 has position 1.125 and lands above maxValue.
int32_t Int32Attribute::Calculate(int32_t currentLevel, int32_t maxLevel) const {
  if (currentLevel <= 1) return minValue;
  const int32_t highest = maxLevel > 1 ? maxLevel : 1;
  // A one-level curve has no slope; asking it past level 1 gives its top value
  // instead of dividing by zero.
  if (currentLevel == highest || highest <= 1) return maxValue;
  const float p = CurvePosition(currentLevel, highest, growth);
  // Subtracted in 64 bits, because the distance between two int32 ends can exceed int32.
  const float span = static_cast<float>(static_cast<int64_t>(maxValue) - minValue);
  const float d = p * span;
  return util::SaturateToInt32(static_cast<int64_t>(minValue) + util::RoundHalfToEvenInt32(d));
}

// The ends are rounded separately and growth is kept, so a level in between can differ slightly
// from its old value times the multiplier.
Int32Attribute Int32Attribute::operator*(float multiplier) const {
  Int32Attribute result = *this;
  result.minValue = util::RoundHalfToEvenInt32(static_cast<float>(minValue) * multiplier);
  result.maxValue = util::RoundHalfToEvenInt32(static_cast<float>(maxValue) * multiplier);
  return result;
}

// Same shape as the integer curve, but the result is left unrounded.
float SingleAttribute::Calculate(int32_t currentLevel, int32_t maxLevel) const {
  if (currentLevel <= 1) return minValue;
  const int32_t highest = maxLevel > 1 ? maxLevel : 1;
  if (currentLevel == highest || highest <= 1) return maxValue;
  const float p = CurvePosition(currentLevel, highest, growth);
  return minValue + (maxValue - minValue) * p;
}

SingleAttribute SingleAttribute::operator*(float multiplier) const {
  SingleAttribute result = *this;
  result.minValue = minValue * multiplier;
  result.maxValue = maxValue * multiplier;
  return result;
}

// Rates add up and do not compound: 0.1 and 0.2 make 0.3. A field left out of this list would come
// out as 0, so a new field needs a line here and in the two operators below.
CalculationAttributes CalculationAttributes::operator+(const CalculationAttributes& o) const {
  CalculationAttributes r;
  r.hp = hp + o.hp;
  r.pAtk = pAtk + o.pAtk;
  r.pDef = pDef + o.pDef;
  r.mAtk = mAtk + o.mAtk;
  r.mDef = mDef + o.mDef;
  r.spd = spd + o.spd;
  r.eva = eva + o.eva;
  r.acc = acc + o.acc;
  r.hpRate = hpRate + o.hpRate;
  r.pAtkRate = pAtkRate + o.pAtkRate;
  r.pDefRate = pDefRate + o.pDefRate;
  r.mAtkRate = mAtkRate + o.mAtkRate;
  r.mDefRate = mDefRate + o.mDefRate;
  r.spdRate = spdRate + o.spdRate;
  r.evaRate = evaRate + o.evaRate;
  r.accRate = accRate + o.accRate;
  r.critChance = critChance + o.critChance;
  r.critDamageRate = critDamageRate + o.critDamageRate;
  r.blockChance = blockChance + o.blockChance;
  r.blockDamageRate = blockDamageRate + o.blockDamageRate;
  return r;
}

// Not clamped at 0, so a difference may hold negative values.
CalculationAttributes CalculationAttributes::operator-(const CalculationAttributes& o) const {
  CalculationAttributes r;
  r.hp = hp - o.hp;
  r.pAtk = pAtk - o.pAtk;
  r.pDef = pDef - o.pDef;
  r.mAtk = mAtk - o.mAtk;
  r.mDef = mDef - o.mDef;
  r.spd = spd - o.spd;
  r.eva = eva - o.eva;
  r.acc = acc - o.acc;
  r.hpRate = hpRate - o.hpRate;
  r.pAtkRate = pAtkRate - o.pAtkRate;
  r.pDefRate = pDefRate - o.pDefRate;
  r.mAtkRate = mAtkRate - o.mAtkRate;
  r.mDefRate = mDefRate - o.mDefRate;
  r.spdRate = spdRate - o.spdRate;
  r.evaRate = evaRate - o.evaRate;
  r.accRate = accRate - o.accRate;
  r.critChance = critChance - o.critChance;
  r.critDamageRate = critDamageRate - o.critDamageRate;
  r.blockChance = blockChance - o.blockChance;
  r.blockDamageRate = blockDamageRate - o.blockDamageRate;
  return r;
}

// Rounding up makes the order of steps matter: 1 and 1 halved separately sum to 2, but their sum
// halved is 1.
CalculationAttributes CalculationAttributes::operator*(float b) const {
  CalculationAttributes r;
  r.hp = CeilFlat(hp, b);
  r.pAtk = CeilFlat(pAtk, b);
  r.pDef = CeilFlat(pDef, b);
  r.mAtk = CeilFlat(mAtk, b);
  r.mDef = CeilFlat(mDef, b);
  r.spd = CeilFlat(spd, b);
  r.eva = CeilFlat(eva, b);
  r.acc = CeilFlat(acc, b);
  r.hpRate = hpRate * b;
  r.pAtkRate = pAtkRate * b;
  r.pDefRate = pDefRate * b;
  r.mAtkRate = mAtkRate * b;
  r.mDefRate = mDefRate * b;
  r.spdRate = spdRate * b;
  r.evaRate = evaRate * b;
  r.accRate = accRate * b;
  r.critChance = critChance * b;
  r.critDamageRate = critDamageRate * b;
  r.blockChance = blockChance * b;
  r.blockDamageRate = blockDamageRate * b;
  return r;
}

// Only the flat amounts come from curves; rates and chances stay 0.
CalculationAttributes Attributes::CreateCalculationAttributes(int32_t currentLevel, int32_t maxLevel) const {
  CalculationAttributes r;
  r.hp = static_cast<float>(hp.Calculate(currentLevel, maxLevel));
  r.pAtk = static_cast<float>(pAtk.Calculate(currentLevel, maxLevel));
  r.pDef = static_cast<float>(pDef.Calculate(currentLevel, maxLevel));
  r.mAtk = static_cast<float>(mAtk.Calculate(currentLevel, maxLevel));
  r.mDef = static_cast<float>(mDef.Calculate(currentLevel, maxLevel));
  r.spd = static_cast<float>(spd.Calculate(currentLevel, maxLevel));
  r.eva = static_cast<float>(eva.Calculate(currentLevel, maxLevel));
  r.acc = static_cast<float>(acc.Calculate(currentLevel, maxLevel));
  return r;
}

Attributes Attributes::CreateOverrideMaxLevelAttributes(int32_t defaultMaxLevel, int32_t newMaxLevel) const {
  auto reaim = [&](const Int32Attribute& curve) {
    Int32Attribute c = curve.Clone();
    // For a curve from 10 to 110 with growth 1 and old top level 9, a new top level of 5 gets 60
    // as its maximum. Because the curve is a power of the position, levels in between also keep
    // their values, apart from rounding.
    c.maxValue = curve.Calculate(newMaxLevel, defaultMaxLevel);
    return c;
  };
  // Filled by position, so the order must match the declaration of Attributes.
  return Attributes{reaim(hp),   reaim(pAtk), reaim(pDef), reaim(mAtk),
                    reaim(mDef), reaim(spd),  reaim(eva),  reaim(acc)};
}

Attributes Attributes::operator*(float m) const {
  return Attributes{hp * m, pAtk * m, pDef * m, mAtk * m, mDef * m, spd * m, eva * m, acc * m};
}

}  // namespace qelvar::data
