#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/base_item.h"
#include "data/fwd.h"
#include "data/named_definition.h"
#include "platform/core/fwd.h"

namespace qelvar::data {

struct StageFoe {
  const CharacterItem* character = nullptr;
  int32_t level = 1;
};

struct StageWave {
  bool useRandomFoes = false;  // the wave's foes are one set drawn from the stage's randomFoes
  std::vector<StageFoe> foes;
};

struct StageRandomFoe {
  std::vector<StageFoe> foes;
  int32_t randomWeight = 0;
};

struct BaseStage : BaseGameData {
  std::string stageNumber;  // label only
  AssetId icon;
  int32_t requireStamina = 0;
  int32_t randomSoftCurrencyMinAmount = 0;
  int32_t randomSoftCurrencyMaxAmount = 0;
  int32_t rewardPlayerExp = 0;
  int32_t rewardCharacterExp = 0;  // shared among the selected formation's characters
  std::vector<ItemDrop> rewardItems;
  std::vector<const BaseStage*> unlockStages;  // the first is offered as the next stage

  std::string ToJson() const;
};

struct Stage : BaseStage {
  const EnvironmentData* environment = nullptr;
  std::vector<StageWave> waves;
  std::vector<StageRandomFoe> randomFoes;

  // One foe set drawn by weight; none when the stage has no sets.
  const StageRandomFoe* RandomFoes(platform::core::RandomSource* random = nullptr) const;
};

}  // namespace qelvar::data
