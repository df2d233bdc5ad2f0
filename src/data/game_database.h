#pragma once
// The authored content gathered in one place, with look-up tables by id. Built once
// at start-up (Setup) and read-only afterwards.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/animation_data.h"
#include "data/attributes.h"
#include "data/base_item.h"
#include "data/currency.h"
#include "data/environment_data.h"
#include "data/fake_player.h"
#include "data/iap_package.h"
#include "data/item_tier.h"
#include "data/loot_box.h"
#include "data/lookup_table.h"
#include "data/skill.h"
#include "data/stage.h"

namespace qelvar::data {

class GameDatabase {
 public:
  GameDatabase();
  GameDatabase(const GameDatabase&) = delete;
  GameDatabase& operator=(const GameDatabase&) = delete;

  int32_t playerMaxLevel = 0;
  Int32Attribute playerExpTable;  // exp needed to pass each player level
  Currency softCurrency;          // "GOLD" unless authored otherwise
  Currency hardCurrency;          // "GEM"
  Stamina stageStamina;           // "STAGE_STAMINA"
  std::vector<Formation> stageFormations;
  std::vector<const BaseItem*> items;  // an entry may be absent (nullptr)
  std::vector<const BaseStage*> stages;
  std::vector<const LootBox*> lootBoxes;
  std::vector<const IapPackage*> iapPackages;
  std::vector<ItemAmount> startItems;
  std::vector<const CharacterItem*> startCharacters;
  std::vector<const BaseStage*> unlockStages;  // open before any stage is cleared
  std::vector<FakePlayer> fakePlayers;         // the helper list of the local back ends
  CalculationAttributes characterBaseAttributes;
  int32_t revivePrice = 5;
  float minAtkVaryRate = 0;
  float maxAtkVaryRate = 0;
  bool resetItemLevelAfterEvolve = false;

  // Every other named definition of the content, for tools and previews.
  std::vector<const ItemTier*> itemTiers;
  std::vector<const BaseSkill*> skills;
  std::vector<const AnimationData*> animations;
  std::vector<const EnvironmentData*> environments;
  std::vector<const CharacterItem*> foes;  // characters met only in waves, not ownable

  // Look-up tables, empty before Setup.
  LookupTable<BaseItem> Items;
  LookupTable<Currency> Currencies;
  LookupTable<Stamina> Staminas;
  LookupTable<Formation> Formations;
  LookupTable<BaseStage> Stages;
  LookupTable<LootBox> LootBoxes;
  LookupTable<IapPackage> IapPackages;

  // Builds the seven tables; may run again.
  void Setup();

  // The database owns every definition; the returned object lives as long as it.
  template <class T, class... Args>
  T& Make(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    owned_.push_back(std::move(owned));
    return ref;
  }

  // The exp a player needs in total to reach a level (sum of the table below it).
  int32_t PlayerExpForLevel(int32_t level) const;

 private:
  std::vector<std::unique_ptr<NamedDefinition>> owned_;
};

}  // namespace qelvar::data
