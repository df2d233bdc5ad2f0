#pragma once
// The small records held inside the game database: currencies, stamina kinds and
// formations.

#include <cstdint>
#include <string>

#include "data/attributes.h"
#include "data/named_definition.h"

namespace qelvar::data {

struct Currency {
  std::string id;
  AssetId icon;
  int32_t startAmount = 0;  // what a new player starts with
  std::string ToJson() const;
};

enum class StaminaUnit : uint16_t { Seconds = 0, Minutes = 1, Hours = 2, Days = 3 };

// Milliseconds in one unit.
constexpr int64_t StaminaUnitMilliseconds(StaminaUnit unit) {
  switch (unit) {
    case StaminaUnit::Seconds: return 1000;
    case StaminaUnit::Minutes: return 60'000;
    case StaminaUnit::Hours: return 3'600'000;
    case StaminaUnit::Days: return 86'400'000;
  }
  return 1000;
}

struct Stamina {
  std::string id;
  AssetId icon;
  Int32Attribute maxAmountTable;  // the cap by player level
  StaminaUnit recoverUnit = StaminaUnit::Seconds;
  int32_t recoverDuration = 0;  // units for one point to come back
  std::string ToJson() const;
};

struct Formation {
  std::string id;
  std::string title;  // shown on the formation tab
  AssetId icon;
  std::string ToJson() const;
};

}  // namespace qelvar::data
