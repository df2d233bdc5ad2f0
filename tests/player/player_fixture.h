/*
 * Builds a small set of definitions whose values rise evenly with level, so expected results can
 * be worked out by hand. The constructor fills in the definitions and then calls Setup on the
 * database. Own, Wear and Place create records, put them into the client caches and return the
 * same shared object, so a test can go on changing a record after it has been cached.
 */
#pragma once
// A small game database with one tier, characters and equipment, set up for the
// player records, and fresh client caches over it for each test. Its own game,
// not the small game of the rule suite: the record cases check levels, prices
// and attributes along rising curves.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "data/game_database.h"
#include "support/case_name.h"
#include "player/player.h"
#include "player/player_auth.h"
#include "player/player_battle.h"
#include "player/player_caches.h"
#include "player/player_clear_stage.h"
#include "player/player_currency.h"
#include "player/player_formation.h"
#include "player/player_item.h"
#include "player/player_stamina.h"
#include "player/player_unlock_item.h"
#include "support/small_game.h"

namespace qelvar::player::testing {

using support::Curve;

using support::CaseName;

class PlayerFixture : public ::testing::Test {
 protected:
  PlayerFixture() {
    // Exp to pass each level: 100, 175, 250, 325 (400 at the top).
    tier.id = "T1";
    // Five levels give a curve four equal steps: Curve(100, 500) reads 100, 200, 300, 400 and 500.
    tier.maxLevel = 5;
    tier.expTable = Curve(100, 400);
    tier.sellPriceTable = Curve(10, 50);
    tier.levelUpPriceTable = Curve(20, 100);
    tier.rewardExpTable = Curve(30, 150);
    tier.evolvePrice = 500;

    heroPlus.id = "HERO_PLUS";
    heroPlus.itemTier = &tier;
    heroPlus.attributes.hp = Curve(1000, 2000);

    hero.id = "HERO";
    hero.itemTier = &tier;
    hero.attributes.hp = Curve(100, 500);
    hero.attributes.spd = Curve(10, 30);
    hero.evolveInfo.evolveItem = &heroPlus;
    // Gem is listed twice and adds up to 5, the entry without an item is skipped, and ore stays at
    // 1.
    hero.evolveInfo.requiredMaterials = {{&gem, 2}, {&gem, 3}, {nullptr, 4}, {&ore, 1}};

    sword.id = "SWORD";
    sword.itemTier = &tier;
    sword.attributes.hp = Curve(20, 60);
    sword.attributes.pAtk = Curve(5, 25);
    sword.extraAttributes.critChance = 0.1f;
    sword.equippablePositions = {"HAND"};

    shield.id = "SHIELD";
    shield.itemTier = &tier;
    shield.attributes.pDef = Curve(8, 40);

    gem.id = "GEM_MATERIAL";
    gem.itemTier = &tier;
    ore.id = "ORE";
    ore.itemTier = &tier;

    db.items = {&hero, &heroPlus, &sword, &shield, &gem, &ore};
    db.playerMaxLevel = 5;
    db.playerExpTable = Curve(100, 100);
    db.characterBaseAttributes.hp = 7;
    // Runs after the ids and the item list are filled in. Tests that add items or stages later
    // call it again.
    db.Setup();
  }

  // An item of player p1, stored in the item cache.
  PlayerItemPtr Own(const data::BaseItem& definition, const std::string& id, int32_t exp = 0) {
    auto item = std::make_shared<PlayerItem>(&db);
    item->id = id;
    item->playerId = "p1";
    item->dataId = definition.Id();
    item->exp = exp;
    caches.items.Put(item);
    return item;
  }

  PlayerItemPtr Wear(const data::BaseItem& equipment, const std::string& id, const PlayerItem& wearer,
                     const std::string& position) {
    // Exp stays at 0, so the equipment is level 1 until a test raises it. The wearer is linked by
    // id only and is not cached here.
    PlayerItemPtr item = Own(equipment, id);
    item->equipItemId = wearer.id;
    item->equipPosition = position;
    return item;
  }

  PlayerFormationPtr Place(const std::string& playerId, const std::string& formation, int32_t position,
                           const std::string& itemId) {
    // The slot's id is computed from player, formation and position, so these are set before the
    // slot is cached.
    auto slot = std::make_shared<PlayerFormation>(&db);
    slot->playerId = playerId;
    slot->dataId = formation;
    slot->position = position;
    slot->itemId = itemId;
    caches.formations.Put(slot);
    return slot;
  }

  // Declared first because the definitions below are made through it and the caches refer to it;
  // members are initialised in declaration order.
  data::GameDatabase db;
  data::ItemTier& tier = db.Make<data::ItemTier>();
  data::CharacterItem& hero = db.Make<data::CharacterItem>();
  data::CharacterItem& heroPlus = db.Make<data::CharacterItem>();
  data::EquipmentItem& sword = db.Make<data::EquipmentItem>();
  data::EquipmentItem& shield = db.Make<data::EquipmentItem>();
  data::CharacterItem& gem = db.Make<data::CharacterItem>();
  data::CharacterItem& ore = db.Make<data::CharacterItem>();
  PlayerCaches caches{db};
};

}  // namespace qelvar::player::testing
