#pragma once
// The rules of one stage's fight, without time or pictures: the two sides, waves,
// the speed-based turn order, targets and the end of each action. Every random
// draw of the fight comes from the battle's own seedable source.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/rules/base_character_entity.h"
#include "battle/rules/battle_types.h"
#include "data/fwd.h"
#include "platform/core/random.h"
#include "player/player.h"
#include "player/player_item.h"

namespace qelvar::battle {

// One formation of the field.
struct BattleSide {
  bool isPlayerFormation = false;
  int32_t slotCount = 0;
  bool hasHelperSlot = false;
  BattleSide* foeFormation = nullptr;
  // In the order of placement since the last emptying (slots, then the helper).
  std::vector<BaseCharacterEntity*> Characters;

  BaseCharacterEntity* At(int32_t position) const;
  bool IsAnyCharacterAlive() const;
  int32_t CountDeadCharacters() const;
  void Revive();
  void SetCharactersSelectable(bool value);
};

// Hears what happens in a fight (pictures, texts, logs, statistics).
class BattleListener {
 public:
  virtual ~BattleListener() = default;
  virtual void OnCharacterPlaced(BaseCharacterEntity&) {}
  virtual void OnCharacterRemoved(BaseCharacterEntity&) {}
  virtual void OnWaveStarted(int32_t /*wave*/) {}
  virtual void OnTurnStarted(BaseCharacterEntity&) {}
  virtual void OnActionStarted(BaseCharacterEntity&) {}
  virtual void OnHit(BaseCharacterEntity& /*attacker*/, BaseCharacterEntity& /*target*/, const HitResult&) {}
  virtual void OnCombatText(CombatTextKind, int32_t /*amount*/, BaseCharacterEntity&) {}
  virtual void OnHurt(BaseCharacterEntity&) {}
  virtual void OnDead(BaseCharacterEntity&) {}
  virtual void OnBuffCreated(CharacterBuff&) {}
  virtual void OnBuffEnded(CharacterBuff&) {}
  virtual void OnShowTargets(BaseCharacterEntity&) {}
};

// Runs a started action: at once (simulator) or over time (the scene).
class ActionRunner {
 public:
  virtual ~ActionRunner() = default;
  virtual void RunAction(BaseCharacterEntity& character) = 0;
};

struct BattleSettings {
  const data::GameDatabase* database = nullptr;
  const data::Stage* stage = nullptr;
  uint64_t seed = 1;
  int32_t playerSlots = 5;
  bool playerHelperSlot = true;
  int32_t foeSlots = 5;
  // The owned items equipment is looked up in; empty means nobody wears anything.
  std::vector<player::PlayerItemPtr> inventory;
};

class Battle {
 public:
  explicit Battle(BattleSettings settings);
  ~Battle();
  Battle(const Battle&) = delete;
  Battle& operator=(const Battle&) = delete;

  platform::core::RandomSource& Random() { return random_; }
  const data::GameDatabase* Database() const { return settings_.database; }
  const data::Stage* CastedStage() const { return settings_.stage; }
  const std::vector<player::PlayerItemPtr>& Inventory() const { return settings_.inventory; }
  int32_t MaxWave() const;

  BattleSide playerFormation;
  BattleSide foeFormation;
  BaseCharacterEntity* ActiveCharacter = nullptr;
  int32_t CurrentWave = 0;
  int32_t TurnCount = 0;  // turns started so far
  std::vector<BattleListener*> listeners;
  ActionRunner* runner = nullptr;

  // Placing. None for a bad slot, an item that is not a character, or a
  // character without a model (warned).
  BaseCharacterEntity* SetCharacter(BattleSide& side, int32_t position, const player::PlayerItemPtr& item);
  BaseCharacterEntity* SetHelperCharacter(BattleSide& side, const player::PlayerItemPtr& item);
  void SetCharacters(BattleSide& side, const std::vector<player::PlayerItemPtr>& items);
  void ClearCharacters(BattleSide& side);
  // The party from the player's formation slots (position -> item) and the helper.
  void SetFormationCharacters(const std::vector<player::PlayerItemPtr>& slots, const player::Player* helper);

  // Fills the foe side with the next wave; false (and "Missing Foes Data") when
  // it placed nobody.
  bool NextWave();
  // Picks the next character by speed and runs its start-of-turn upkeep.
  BaseCharacterEntity* NewTurn();
  BattleOutcome CheckOutcome() const;
  // The outcome after an action of the active character; none for anyone else.
  std::optional<BattleOutcome> NotifyEndAction(BaseCharacterEntity& character);

  std::vector<BaseCharacterEntity*> GetAllies(const BaseCharacterEntity& character) const;
  std::vector<BaseCharacterEntity*> GetFoes(const BaseCharacterEntity& character) const;
  // Uniform pick; none from an empty list.
  BaseCharacterEntity* PickRandom(const std::vector<BaseCharacterEntity*>& list);
  void ShowTargetScopes(BaseCharacterEntity& character);

  template <class F>
  void Notify(F&& f) {
    for (BattleListener* l : listeners) f(*l);
  }

 private:
  BaseCharacterEntity* Place(BattleSide& side, int32_t position, const player::PlayerItemPtr& item);

  BattleSettings settings_;
  platform::core::RandomSource random_;
  // Every character made in this battle stays until the battle ends, so that a
  // buff's giver or an action target from an earlier wave never dangles.
  std::vector<std::unique_ptr<BaseCharacterEntity>> characters_;
};

}  // namespace qelvar::battle
