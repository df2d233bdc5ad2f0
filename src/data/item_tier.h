#pragma once

#include <cstdint>
#include <string>

#include "data/attributes.h"
#include "data/named_definition.h"

namespace qelvar::data {

// Gives the items of a tier their level curves and prices.
struct ItemTier : BaseGameData {
  AssetId icon;
  int32_t maxLevel = 1;
  Int32Attribute expTable;           // exp needed to pass each level
  Int32Attribute sellPriceTable;     // soft currency by level
  Int32Attribute levelUpPriceTable;  // soft currency per material unit, by level
  Int32Attribute rewardExpTable;     // exp given when fed as material, by level
  int32_t evolvePrice = 0;
  uint16_t sortWeight = 0;

  std::string ToJson() const;
};

}  // namespace qelvar::data
