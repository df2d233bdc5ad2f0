/*
 * Builds a small GameDatabase in memory: level, currency and stamina numbers first, then four
 * items made through the database, then the start lists that point at them. Setup runs last, once
 * the lists are filled, and the caller owns the result.
 */
#include "rules_content.h"

namespace qelvar::rules_testing {

namespace {

// A stackable kind that is neither character nor equipment.
struct MaterialItem : data::BaseItem {
  const char* ClassName() const override { return "MaterialItem"; }
  std::string ToJson() const override { return "{}"; }
};

}  // namespace

std::unique_ptr<data::GameDatabase> MakeRulesContent() {
  auto db = std::make_unique<data::GameDatabase>();
  db->playerMaxLevel = 10;
  db->playerExpTable.minValue = 100;
  db->playerExpTable.maxValue = 1000;
  db->playerExpTable.growth = 1;

  db->softCurrency.id = kSoft;
  db->softCurrency.startAmount = kSoftStart;
  db->hardCurrency.id = kHard;
  db->hardCurrency.startAmount = kHardStart;

  db->stageStamina.id = kStamina;
  db->stageStamina.maxAmountTable.minValue = kStaminaMaxAtLevel1;
  db->stageStamina.maxAmountTable.maxValue = 30;
  db->stageStamina.maxAmountTable.growth = 1;
  db->stageStamina.recoverUnit = data::StaminaUnit::Minutes;
  db->stageStamina.recoverDuration = 5;

  db->stageFormations = {data::Formation{kFormation1, "First", ""}, data::Formation{kFormation2, "Second", ""}};

  auto& charA = db->Make<data::CharacterItem>();
  charA.id = kCharA;
  auto& charB = db->Make<data::CharacterItem>();
  charB.id = kCharB;
  auto& sword = db->Make<data::EquipmentItem>();
  sword.id = kSword;
  sword.equippablePositions = {"HAND"};
  auto& shard = db->Make<MaterialItem>();
  shard.id = kShard;
  shard.maxStack = kShardMaxStack;
  // The database's lists keep plain pointers to these objects, so the references from Make must
  // stay valid after this function returns.
  db->items = {&charA, &charB, &sword, &shard};

  db->startItems = {data::ItemAmount{&sword, 1}, data::ItemAmount{&shard, kShardStart}, data::ItemAmount{nullptr, 3}};
  // The null takes index 0, so CHAR_A keeps index 1 and CHAR_B index 2, the same numbers as their
  // formation positions.
  db->startCharacters = {nullptr, &charA, &charB};
  db->Setup();
  return db;
}

}  // namespace qelvar::rules_testing
