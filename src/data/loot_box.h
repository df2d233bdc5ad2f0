#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/base_item.h"
#include "data/named_definition.h"
#include "platform/core/fwd.h"

namespace qelvar::data {

enum class LootBoxRequirementType : uint16_t { RequireSoftCurrency = 0, RequireHardCurrency = 1 };

// One way to open a box, addressed by its index.
struct LootBoxPack {
  int32_t openAmount = 1;  // rewards one purchase draws
  int32_t price = 0;       // in the box's currency
  std::string ToJson() const;
};

struct LootBoxReward {
  ItemAmount rewardItem;
  int32_t randomWeight = 0;
  const std::string& Id() const { return rewardItem.Id(); }
  int32_t Amount() const { return rewardItem.item ? rewardItem.amount : 0; }
  std::string ToJson() const;
};

struct LootBox : BaseGameData {
  AssetId icon;
  LootBoxRequirementType requirementType = LootBoxRequirementType::RequireSoftCurrency;
  std::vector<LootBoxPack> lootboxPacks;
  std::vector<LootBoxReward> lootboxRewards;

  // One reward drawn by weight; none when the box has no rewards.
  const LootBoxReward* RandomReward(platform::core::RandomSource* random = nullptr) const;
  std::string ToJson() const;
};

}  // namespace qelvar::data
