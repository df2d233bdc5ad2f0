#pragma once
// A small game for the storage tests: a new player gets two currencies, a
// stamina record, two characters in formation and three stacked materials.

#include <memory>

#include "data/game_database.h"

namespace qelvar::service::testing {

inline std::unique_ptr<data::GameDatabase> MakeServiceContent() {
  struct Material : data::BaseItem {
    const char* ClassName() const override { return "Material"; }
    std::string ToJson() const override { return "{}"; }
  };
  auto db = std::make_unique<data::GameDatabase>();
  db->playerMaxLevel = 10;
  db->playerExpTable.minValue = 100;
  db->playerExpTable.maxValue = 1000;
  db->softCurrency.startAmount = 100;
  db->hardCurrency.startAmount = 5;
  db->stageStamina.maxAmountTable.minValue = 10;
  db->stageStamina.maxAmountTable.maxValue = 30;
  db->stageStamina.recoverUnit = data::StaminaUnit::Minutes;
  db->stageStamina.recoverDuration = 5;
  auto& hero = db->Make<data::CharacterItem>();
  hero.id = "HERO";
  auto& mage = db->Make<data::CharacterItem>();
  mage.id = "MAGE";
  auto& ore = db->Make<Material>();
  ore.id = "ORE";
  ore.maxStack = 4;
  db->startItems = {data::ItemAmount{&ore, 10}};
  db->startCharacters = {&hero, &mage};
  db->Setup();
  return db;
}

}  // namespace qelvar::service::testing
