/*
 * Builds a game database in memory and runs battles on it without a scene. A test first makes
 * characters and skills in the shared database, then calls NewBattle, and after that places
 * fighters with Player and Foe, which need the battle to exist. Each fighter is a fresh level 1
 * item made from its character data. The vary rates start at 0, so damage has no random spread
 * unless a test sets one.
 */
#pragma once
// A small hand-made game for battle tests: flat attribute curves so that levels
// do not matter, and helpers to place characters and drive turns.

#include <memory>
#include <string>
#include <vector>

#include "battle/rules/battle.h"
#include "battle/rules/battle_simulator.h"
#include "data/game_database.h"
#include "player/base_player_data.h"
#include "player/player_item.h"

namespace qelvar::battle::testing {

// The defaults suit plain blows: no defence to take off, and acc 1 over eva 1, which is a sure
// hit.
struct Stats {
  int hp = 100, pAtk = 10, pDef = 0, mAtk = 0, mDef = 0, spd = 10, eva = 1, acc = 1;
};

inline data::Int32Attribute Flat(int value) {
  data::Int32Attribute a;
  a.minValue = value;
  a.maxValue = value;
  a.growth = 1;
  return a;
}

class BattleFixture {
 public:
  BattleFixture() : scoped_(&db) {
    tier.id = "T";
    tier.maxLevel = 10;
    tier.expTable = Flat(10);
    db.minAtkVaryRate = 0;
    db.maxAtkVaryRate = 0;
  }

  data::CharacterItem& Character(const std::string& id, Stats s, bool inDatabase = true) {
    auto& c = db.Make<data::CharacterItem>();
    c.id = id;
    c.itemTier = &tier;
    c.model = "model/" + id;
    c.attributes.hp = Flat(s.hp);
    c.attributes.pAtk = Flat(s.pAtk);
    c.attributes.pDef = Flat(s.pDef);
    c.attributes.mAtk = Flat(s.mAtk);
    c.attributes.mDef = Flat(s.mDef);
    c.attributes.spd = Flat(s.spd);
    c.attributes.eva = Flat(s.eva);
    c.attributes.acc = Flat(s.acc);
    // Setup runs again after each addition, so the database takes in the new character. With
    // inDatabase false the data is made but not listed.
    if (inDatabase) {
      db.items.push_back(&c);
      db.Setup();
    }
    return c;
  }

  data::Skill& MakeSkill(const std::string& id, data::SkillUsageScope scope, int coolDown = 0) {
    auto& s = db.Make<data::Skill>();
    s.id = id;
    s.usageScope = scope;
    s.coolDownTurns = coolDown;
    return s;
  }

  static player::PlayerItemPtr ItemOf(const data::CharacterItem& c) {
    auto item = player::PlayerItem::CreateActorItemWithLevel(c, 1);
    item->id = "item_" + c.id;
    return item;
  }

  Battle& NewBattle(uint64_t seed = 1) {
    BattleSettings settings;
    settings.database = &db;
    settings.stage = &stage;
    settings.seed = seed;
    // Replaces the battle of an earlier call, so fighters have to be placed again in the new one.
    battle = std::make_unique<Battle>(settings);
    battle->runner = &runner;
    return *battle;
  }

  BaseCharacterEntity& Player(int position, const data::CharacterItem& c) {
    return *battle->SetCharacter(battle->playerFormation, position, ItemOf(c));
  }
  BaseCharacterEntity& Foe(int position, const data::CharacterItem& c) {
    return *battle->SetCharacter(battle->foeFormation, position, ItemOf(c));
  }

  data::GameDatabase db;
  data::ItemTier tier;
  data::Stage stage;
  InstantActionRunner runner;
  std::unique_ptr<Battle> battle;

 private:
  // Declared last, so it is built after the database it points to and is destroyed before it.
  player::ScopedGameDatabase scoped_;
};

}  // namespace qelvar::battle::testing
