#pragma once
// One fighter of a battle, as the rules see it: its item and attributes, HP,
// skills, buffs, turn counter and chosen action, and the damage rule. The scene's
// CharacterEntity draws and moves it; the headless simulator uses it alone.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "battle/rules/battle_types.h"
#include "battle/rules/character_buff.h"
#include "battle/rules/character_skill.h"
#include "battle/rules/fwd.h"
#include "data/attributes.h"
#include "data/fwd.h"
#include "player/player_item.h"

namespace qelvar::battle {

struct HitResult {
  bool landed = false;
  bool critical = false;
  bool blocked = false;
  int32_t amount = 0;  // HP taken when it landed
};

class BaseCharacterEntity {
 public:
  explicit BaseCharacterEntity(Battle& battle);
  virtual ~BaseCharacterEntity();
  BaseCharacterEntity(const BaseCharacterEntity&) = delete;
  BaseCharacterEntity& operator=(const BaseCharacterEntity&) = delete;

  // Shared so that a tick that kills its holder (which ends every buff) keeps the ticking one alive.
  using BuffList = std::vector<std::pair<std::string, std::shared_ptr<CharacterBuff>>>;

  // Binds the character to an item: skills at level 1, full HP. Ignored for an
  // empty item, the same item or an item that is not a character.
  void SetItem(const player::PlayerItemPtr& item);
  const player::PlayerItemPtr& Item() const { return item_; }
  const data::CharacterItem* CharacterData() const;

  void Revive();
  float Hp() const { return hp_; }
  // Capped at MaxHp first, so a character whose maximum is 0 dies too.
  void SetHp(float value);
  int32_t MaxHp() const;
  bool IsAlive() const { return hp_ > 0; }
  data::CalculationAttributes GetTotalAttributes() const;
  // Speed in turn counts: at least 1.
  int32_t TurnSpeed() const;

  BattleSide* Formation = nullptr;
  int32_t Position = 0;
  int32_t currentTimeCount = 0;
  int32_t Action = ACTION_ATTACK;
  BaseCharacterEntity* ActionTarget = nullptr;
  bool IsDoingAction = false;
  bool selectable = false;
  // Buffs held, in the order they were given.
  BuffList Buffs;
  std::vector<CharacterSkill> Skills;
  // The scene's picture of this character, when there is one.
  void* view = nullptr;

  Battle& Manager() const { return battle_; }
  bool IsPlayerCharacter() const;
  bool IsActiveCharacter() const;
  bool IsSameTeamWith(const BaseCharacterEntity* target) const;
  // "KNIGHT@P0": data id, side and slot; for logs.
  std::string Label() const;

  CharacterBuff* FindBuff(const std::string& id) const;
  void Dead();
  void ApplyBuff(BaseCharacterEntity* caster, int32_t level, const data::BaseSkill* skill, int32_t buffIndex);
  void DecreaseBuffsTurn();
  void DecreaseSkillsTurn();
  void ResetStates();

  // Choosing and starting an action.
  bool SetAction(int32_t action);
  CharacterSkill* SelectedSkill();
  bool DoAction(BaseCharacterEntity* target);
  // Chooses the action and target by weighted draw, then starts the action.
  void RandomAction();
  void ChooseRandomAction();
  // Gives the action to the battle's runner (nothing while one runs).
  void StartAction();

  // The normal attack's animation: one of the character's, uniformly; none without.
  const data::BaseAttackAnimationData* DrawAttackAnimation();
  // One immediate hit with the attacker's attributes as they are now.
  HitResult Attack(BaseCharacterEntity* target, float pAtkRate, float mAtkRate, int32_t hitCount,
                   int32_t fixDamage);
  HitResult ReceiveDamage(float pAtk, float mAtk, int32_t acc, float critChance, float critDamageRate,
                          int32_t hitCount, int32_t fixDamage);

 private:
  HitResult ReceiveDamageFrom(BaseCharacterEntity* attacker, float pAtk, float mAtk, int32_t acc,
                              float critChance, float critDamageRate, int32_t hitCount, int32_t fixDamage);
  void RemoveBuffAt(size_t index);

  Battle& battle_;
  player::PlayerItemPtr item_;
  // Item attributes plus equipment: fixed for the battle, so kept from binding.
  data::CalculationAttributes itemAttributes_;
  float hp_ = 0;
};

}  // namespace qelvar::battle
