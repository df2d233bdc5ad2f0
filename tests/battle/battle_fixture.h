/*
 * Builds a tiny game in memory and runs battles on it, so that a test can work out results by
 * hand. A test first makes its characters, skills and equipment, then calls NewBattle, and only
 * then places characters with Player and Foe, which use the battle it created. Wear belongs before
 * NewBattle, because that is where the inventory is handed over. The battle points at the
 * fixture's own database, stage and runner.
 */
#pragma once
// A small hand-made game for battle tests: flat attribute curves so that levels
// do not matter, and helpers to place characters and drive turns.

#include <memory>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_simulator.h"
#include "data/game_database.h"
#include "player/player_item.h"

namespace qelvar::battle::testing {

struct Stats {
  int hp = 100, pAtk = 10, pDef = 0, mAtk = 0, mDef = 0, spd = 10, eva = 1, acc = 1;
};

// The lowest and highest value are the same, so a growth curve between them has nowhere to go:
// Flat(10) gives 10 at level 1 and at level 10.
inline data::Int32Attribute Flat(int value) {
  data::Int32Attribute a;
  a.minValue = value;
  a.maxValue = value;
  a.growth = 1;
  return a;
}

class BattleFixture {
 public:
  BattleFixture() {
    tier.id = "T";
    tier.maxLevel = 10;
    tier.expTable = Flat(10);
    // Both ends of the attack variation are 0, which leaves no random spread in the damage.
    db.minAtkVaryRate = 0;
    db.maxAtkVaryRate = 0;
  }

  // With inDatabase false the item is left out of db.items, and later Setup calls do not add it
  // either.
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

  // A piece of equipment in the database, worn by `wearer` (an item of `inventory`).
  player::PlayerItemPtr Wear(const player::PlayerItemPtr& wearer, const std::string& id,
                             const data::CalculationAttributes& extra) {
    auto& e = db.Make<data::EquipmentItem>();
    e.id = id;
    e.itemTier = &tier;
    e.extraAttributes = extra;
    e.equippablePositions = {"WEAPON"};
    db.items.push_back(&e);
    db.Setup();
    // dataId ties the worn item to the equipment made above, and equipItemId and playerId tie it
    // to its wearer, whose ids must be set before this call.
    auto worn = std::make_shared<player::PlayerItem>(&db);
    worn->id = "item_" + id;
    worn->dataId = id;
    worn->playerId = wearer->playerId;
    worn->equipItemId = wearer->id;
    worn->equipPosition = "WEAPON";
    inventory.push_back(wearer);
    inventory.push_back(worn);
    return worn;
  }

  player::PlayerItemPtr ItemOf(const data::CharacterItem& c) const {
    auto item = player::PlayerItem::CreateActorItemWithLevel(&db, c, 1);
    item->id = "item_" + c.id;
    return item;
  }

  // Replaces the former battle and destroys it, so entity references taken from that one must no
  // longer be used.
  Battle& NewBattle(uint64_t seed = 1) {
    BattleSettings settings;
    settings.database = &db;
    settings.stage = &stage;
    settings.seed = seed;
    settings.inventory = inventory;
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
  // Places the given item itself, as needed for one that was passed to Wear; the overload above
  // makes a fresh item from the character.
  BaseCharacterEntity& Player(int position, const player::PlayerItemPtr& item) {
    return *battle->SetCharacter(battle->playerFormation, position, item);
  }

  data::GameDatabase db;
  data::ItemTier tier;
  data::Stage stage;
  InstantActionRunner runner;
  // Declared after db, stage and runner, so it is destroyed before the things it points to.
  std::unique_ptr<Battle> battle;
  // The owned items the battle looks equipment up in.
  std::vector<player::PlayerItemPtr> inventory;
};

}  // namespace qelvar::battle::testing
