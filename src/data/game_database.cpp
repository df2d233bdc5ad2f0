/*
 * Fills the id tables of the database from its authored lists and works out exp totals from level
 * curves. The constructor supplies default ids, which loading may replace, so Setup has to run
 * after the lists and ids are final. The exp functions read the curves directly and do not depend
 * on the tables.
 */
#include "data/game_database.h"

#include "data/level.h"

namespace qelvar::data {

GameDatabase::GameDatabase() {
  softCurrency.id = "GOLD";
  hardCurrency.id = "GEM";
  stageStamina.id = "STAGE_STAMINA";
  stageFormations = {Formation{"STAGE_FORMATION_A", "", ""}, Formation{"STAGE_FORMATION_B", "", ""},
                     Formation{"STAGE_FORMATION_C", "", ""}};
}

// Clears every table first, so a repeated run leaves no stale ids. Formations are passed as
// addresses of elements in stageFormations, which growth of that vector can move.
void GameDatabase::Setup() {
  Items.Clear();
  Currencies.Clear();
  Staminas.Clear();
  Formations.Clear();
  Stages.Clear();
  LootBoxes.Clear();
  IapPackages.Clear();

  // Absent entries and empty ids are skipped; the first definition of an id wins.
  auto add = [](auto& table, const auto* entry) {
    if (entry && !entry->Id().empty()) table.TryAdd(entry->Id(), entry);
  };
  for (const BaseItem* item : items) add(Items, item);
  for (const ItemAmount& start : startItems) add(Items, start.item);
  for (const CharacterItem* character : startCharacters) add(Items, static_cast<const BaseItem*>(character));

  // Plain assignment: with one id for both, the hard currency is kept.
  Currencies.Assign(softCurrency.id, &softCurrency);
  Currencies.Assign(hardCurrency.id, &hardCurrency);
  Staminas.Assign(stageStamina.id, &stageStamina);

  for (const Formation& formation : stageFormations) {
    if (!formation.id.empty()) Formations.TryAdd(formation.id, &formation);
  }
  for (const BaseStage* stage : stages) add(Stages, stage);
  for (const BaseStage* stage : unlockStages) add(Stages, stage);
  for (const LootBox* box : lootBoxes) add(LootBoxes, box);
  for (const IapPackage* package : iapPackages) add(IapPackages, package);
}

// Level 4 needs the exp of levels 1 to 3, hence the upper bound of level - 1.
int32_t GameDatabase::PlayerExpForLevel(int32_t level) const {
  if (level <= 1) return 0;
  return SumExp(playerExpTable, 1, level - 1, playerMaxLevel);
}

int32_t FakePlayer::GetExp(const GameDatabase& database) const {
  return database.PlayerExpForLevel(level);
}

// Uses the character's tier curve, not the player's; no character, no tier or a level of 1 or less
// gives 0.
int32_t FakePlayer::GetMainCharacterExp() const {
  if (!mainCharacter || mainCharacterLevel - 1 <= 0 || !mainCharacter->itemTier) return 0;
  const ItemTier& tier = *mainCharacter->itemTier;
  return SumExp(tier.expTable, 1, mainCharacterLevel - 1, tier.maxLevel);
}

}  // namespace qelvar::data
