#pragma once
// Level curves and attribute sets: everything that grows with a level is a curve
// from a value at level 1 to a value at the highest level, shaped by an exponent.

#include <cstdint>
#include <string>

namespace qelvar::data {

template <class T>
struct Attribute {
  T minValue{};
  T maxValue{};
  float growth = 0;
};

// An integer curve: values are rounded to the nearest integer, halves to even.
struct Int32Attribute : Attribute<int32_t> {
  int32_t Calculate(int32_t currentLevel, int32_t maxLevel) const;
  Int32Attribute Clone() const { return *this; }
  Int32Attribute operator*(float multiplier) const;
  std::string ToJson() const;
};

struct SingleAttribute : Attribute<float> {
  float Calculate(int32_t currentLevel, int32_t maxLevel) const;
  SingleAttribute Clone() const { return *this; }
  SingleAttribute operator*(float multiplier) const;
  std::string ToJson() const;
};

// Twenty values that battle and display work with: flat amounts, rates applied
// to them, and the critical and block chances with their multipliers.
struct CalculationAttributes {
  float hp = 0;
  float pAtk = 0;
  float pDef = 0;
  float mAtk = 0;
  float mDef = 0;
  float spd = 0;
  float eva = 0;
  float acc = 0;
  float hpRate = 0;
  float pAtkRate = 0;
  float pDefRate = 0;
  float mAtkRate = 0;
  float mDefRate = 0;
  float spdRate = 0;
  float evaRate = 0;
  float accRate = 0;
  float critChance = 0;
  float critDamageRate = 0;
  float blockChance = 0;
  float blockDamageRate = 0;

  CalculationAttributes Clone() const { return *this; }
  CalculationAttributes operator+(const CalculationAttributes& other) const;
  CalculationAttributes operator-(const CalculationAttributes& other) const;
  // Flat values round up to the next integer; rates and chances scale exactly.
  CalculationAttributes operator*(float multiplier) const;
  bool operator==(const CalculationAttributes&) const = default;
};

// The eight curves an item carries.
struct Attributes {
  Int32Attribute hp;
  Int32Attribute pAtk;
  Int32Attribute pDef;
  Int32Attribute mAtk;
  Int32Attribute mDef;
  Int32Attribute spd;
  Int32Attribute eva;
  Int32Attribute acc;

  Attributes Clone() const { return *this; }
  CalculationAttributes CreateCalculationAttributes(int32_t currentLevel, int32_t maxLevel) const;
  // Each curve re-aimed so that its highest level newMaxLevel carries the value
  // the source curve has there.
  Attributes CreateOverrideMaxLevelAttributes(int32_t defaultMaxLevel, int32_t newMaxLevel) const;
  Attributes operator*(float multiplier) const;
};

}  // namespace qelvar::data
