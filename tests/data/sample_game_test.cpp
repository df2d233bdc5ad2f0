// The sample game is what later work plays through: these are the promises it keeps.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "data/content_loader.h"
#include "data/game_database.h"

namespace qelvar::data {
namespace {

// The content directory is loaded once for the suite and the result is shared by its tests. They
// reach it through the const db(), so no test can change what the next one sees.
class SampleGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { loaded_ = new ContentLoadResult(LoadContent(QELVAR_CONTENT_DIR)); }
  // The suite owns the load result, and the definitions the tests look at belong to its database,
  // so it is freed only after the last test.
  static void TearDownTestSuite() { delete loaded_; }
  const GameDatabase& db() const { return *loaded_->database; }
  static ContentLoadResult* loaded_;
};
ContentLoadResult* SampleGame::loaded_ = nullptr;

TEST_F(SampleGame, ItemsSpanThreeTiersWithEvolveChainsAndEveryPosition) {
  ASSERT_TRUE(loaded_->ok());
  size_t characters = 0;
  size_t equipment = 0;
  std::set<std::string> tiers;
  std::set<std::string> positions;
  size_t crossTierEvolves = 0;
  for (const BaseItem* item : db().items) {
    // The bool adds 0 or 1, so this counts the characters.
    characters += item->IsCharacter();
    equipment += item->IsEquipment();
    tiers.insert(item->itemTier->Id());
    if (const EquipmentItem* e = item->AsEquipment()) {
      positions.insert(e->equippablePositions.begin(), e->equippablePositions.end());
    }
    // Evolve data is reached through BaseActorItem, not BaseItem, hence the cast.
    const auto* actor = dynamic_cast<const BaseActorItem*>(item);
    const BaseItem* next = actor->GetSpecificItemEvolve().GetEvolveItem();
    // No evolve target means the item ends its chain, so there is nothing to compare.
    if (!next) continue;
    EXPECT_TRUE(db().Items.Contains(next->Id())) << item->Id() << " evolves into an item players can own";
    // The comparison is strict: an evolve within the same tier fails as well as one going down.
    EXPECT_GT(next->itemTier->sortWeight, item->itemTier->sortWeight) << item->Id() << " evolves up a tier";
    ++crossTierEvolves;
    // A chain of two evolves: COMMON to RARE to EPIC.
    const BaseItem* last = dynamic_cast<const BaseActorItem*>(next)->GetSpecificItemEvolve().GetEvolveItem();
    if (last) {
      EXPECT_GT(last->itemTier->sortWeight, next->itemTier->sortWeight);
    }
  }
  EXPECT_GE(characters, 10u);
  EXPECT_GE(equipment, 10u);
  EXPECT_GE(tiers.size(), 3u);
  EXPECT_GE(crossTierEvolves, 6u);
  // Comparing whole sets fails both when a position is unused and when an item names a fourth one.
  EXPECT_EQ(positions, (std::set<std::string>{"WEAPON", "ARMOR", "ACCESSORY"}));
}

TEST_F(SampleGame, StagesFormOneRoadThroughTwoChapters) {
  ASSERT_GE(db().stages.size(), 8u);
  std::set<std::string> chapters;
  for (const BaseStage* stage : db().stages) {
    // The chapter is the part before the dash, so "1-2" gives "1". Without a dash, find() returns
    // npos and the whole text is taken.
    chapters.insert(stage->stageNumber.substr(0, stage->stageNumber.find('-')));
    const auto* s = dynamic_cast<const Stage*>(stage);
    EXPECT_GE(s->waves.size(), 2u) << stage->Id();
    EXPECT_LE(s->waves.size(), 3u) << stage->Id();
    EXPECT_GT(stage->requireStamina, 0) << stage->Id();
    EXPECT_GT(stage->rewardCharacterExp, 0) << stage->Id();
  }
  EXPECT_GE(chapters.size(), 2u);

  // Every stage opens from the start stages through the unlock lists.
  std::set<const BaseStage*> open(db().unlockStages.begin(), db().unlockStages.end());
  // Holds the stages whose unlock lists are still to be walked, while open remembers each stage
  // reached so far.
  std::vector<const BaseStage*> todo(open.begin(), open.end());
  while (!todo.empty()) {
    const BaseStage* s = todo.back();
    todo.pop_back();
    for (const BaseStage* next : s->unlockStages) {
      // insert() reports true only the first time a stage is seen. Without that test, stages that
      // unlock each other would keep the loop running for ever.
      if (open.insert(next).second) todo.push_back(next);
    }
  }
  // A stage that no unlock list leads to would leave open smaller than the stage list.
  EXPECT_EQ(open.size(), db().stages.size());
}

TEST_F(SampleGame, ShopHelpersStaminaAndFormations) {
  // A set drops repeats, so a size of 2 means both requirement types are in use, however many
  // boxes there are.
  std::set<LootBoxRequirementType> currencies;
  for (const LootBox* box : db().lootBoxes) currencies.insert(box->requirementType);
  EXPECT_EQ(currencies.size(), 2u) << "one box for each currency";
  EXPECT_EQ(db().iapPackages.size(), 2u);
  EXPECT_EQ(db().fakePlayers.size(), 3u);
  EXPECT_EQ(db().stageFormations.size(), 2u);
  EXPECT_GE(db().startCharacters.size(), 3u);
  EXPECT_EQ(db().stageStamina.recoverUnit, StaminaUnit::Minutes);
  EXPECT_LE(db().stageStamina.recoverDuration, 5) << "stamina comes back in minutes";
  EXPECT_GT(db().softCurrency.startAmount, 0);
}

TEST_F(SampleGame, SkillsUseEveryKindOfBuffTheBattleReads) {
  // Each kind starts as false and a single matching buff in any skill sets it. The loop at the end
  // names each kind that is still false.
  std::map<std::string, bool> kinds = {{"ally attribute buff", false}, {"foe attribute nerf", false},
                                       {"heal", false},                {"damage over time", false},
                                       {"critical chance", false},     {"block chance", false}};
  // These scopes count as hitting foes, but only together with a skill used on the enemy side; see
  // targetsFoes below.
  const std::set<BuffScope> onFoes = {BuffScope::SelectedTarget,      BuffScope::SelectedAndOneRandomTargets,
                                      BuffScope::SelectedAndTwoRandomTargets,
                                      BuffScope::SelectedAndThreeRandomTargets, BuffScope::OneRandomEnemy,
                                      BuffScope::TwoRandomEnemies,    BuffScope::ThreeRandomEnemies,
                                      BuffScope::FourRandomEnemies,   BuffScope::AllEnemies};
  for (const BaseSkill* base : db().skills) {
    const auto* skill = dynamic_cast<const Skill*>(base);
    for (const SkillBuff& b : skill->buffs) {
      EXPECT_GT(b.applyChance, 0) << skill->Id() << ": a buff that never applies";
      const CalculationAttributes& a = b.attributes;
      const bool raises = a.pAtkRate > 0 || a.mAtkRate > 0 || a.pDefRate > 0 || a.spdRate > 0;
      const bool lowers = a.pAtkRate < 0 || a.mAtkRate < 0 || a.pDefRate < 0 || a.spdRate < 0;
      const bool targetsFoes = skill->usageScope == SkillUsageScope::Enemy && onFoes.count(b.buffScope);
      // One buff can satisfy several kinds, so these are separate tests and not an else chain. A
      // raise counts for allies whenever the buff is not aimed at foes.
      if (raises && !targetsFoes) kinds["ally attribute buff"] = true;
      if (lowers && targetsFoes) kinds["foe attribute nerf"] = true;
      if (b.pAtkHealRate > 0 || b.mAtkHealRate > 0) kinds["heal"] = true;
      // Damage is expressed as a negative heal rate. It needs at least one turn to count as damage
      // over time.
      if ((b.pAtkHealRate < 0 || b.mAtkHealRate < 0) && b.applyTurns > 0) kinds["damage over time"] = true;
      if (a.critChance > 0) kinds["critical chance"] = true;
      if (a.blockChance > 0) kinds["block chance"] = true;
    }
  }
  for (const auto& [kind, present] : kinds) EXPECT_TRUE(present) << kind;
}

}  // namespace
}  // namespace qelvar::data
