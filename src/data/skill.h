/*
 * Holds what a skill is made of: attack entries, buff entries and the turns before it can be used
 * again. Values that grow with the skill level are kept as a base plus a change per level and
 * worked out on each call, so nothing here has to be updated when a level rises. Animations are
 * referred to by pointer, while attacks and buffs are stored by value inside the skill.
 */
#pragma once
// Skills and their buffs, as data; what they do in battle belongs to the battle layer.

#include <cstdint>
#include <string>
#include <vector>

#include "data/animation_data.h"
#include "data/attributes.h"
#include "data/named_definition.h"

namespace qelvar::data {


enum class SkillUsageScope : int32_t { Self = 0, Ally = 1, Enemy = 2, All = 3 };

enum class AttackScope : int32_t {
  SelectedTarget = 0,
  SelectedAndOneRandomTargets = 1,
  SelectedAndTwoRandomTargets = 2,
  SelectedAndThreeRandomTargets = 3,
  OneRandomEnemy = 4,
  TwoRandomEnemies = 5,
  ThreeRandomEnemies = 6,
  FourRandomEnemies = 7,
  AllEnemies = 8,
};

// The numbers differ from AttackScope for equal names: SelectedTarget is 1 here and 0 there, so a
// raw number must not be carried from one enum to the other.
enum class BuffScope : int32_t {
  Self = 0,
  SelectedTarget = 1,
  SelectedAndOneRandomTargets = 2,
  SelectedAndTwoRandomTargets = 3,
  SelectedAndThreeRandomTargets = 4,
  OneRandomAlly = 5,
  TwoRandomAllies = 6,
  ThreeRandomAllies = 7,
  FourRandomAllies = 8,
  AllAllies = 9,
  OneRandomEnemy = 10,
  TwoRandomEnemies = 11,
  ThreeRandomEnemies = 12,
  FourRandomEnemies = 13,
  AllEnemies = 14,
  All = 15,
};

enum class BuffType : int32_t { Buff = 0, Nerf = 1 };

struct SkillAttackDamage {
  float fixDamage = 0;
  float fixDamageIncreaseEachLevel = 0;
  float pAtkDamageRate = 0;
  float pAtkDamageRateIncreaseEachLevel = 0;
  float mAtkDamageRate = 0;
  float mAtkDamageRateIncreaseEachLevel = 0;
  int32_t hitCount = 0;

  // The change is multiplied by the level itself, not by level minus one, so level 1 already
  // includes one step: a base of 10 with a change of 2 gives 12 at level 1 and 20 at level 5. The
  // other getters with a base and a change in this header follow the same rule.
  float GetFixDamage(int32_t level) const { return fixDamage + fixDamageIncreaseEachLevel * level; }
  float GetPAtkDamageRate(int32_t level) const { return pAtkDamageRate + pAtkDamageRateIncreaseEachLevel * level; }
  float GetMAtkDamageRate(int32_t level) const { return mAtkDamageRate + mAtkDamageRateIncreaseEachLevel * level; }
};

struct SkillAttack {
  AttackScope attackScope = AttackScope::SelectedTarget;
  const BaseAttackAnimationData* attackAnimation = nullptr;
  SkillAttackDamage attackDamage;
};

struct BaseSkillBuff {
  virtual ~BaseSkillBuff() = default;
  AssetId icon;
  BuffType type = BuffType::Buff;
  CharacterEffectData buffEffects;
  // With this and the change per level both left at 0, the buff never applies.
  float applyChance = 0;
  float applyChanceIncreaseEachLevel = 0;
  CalculationAttributes attributes;
  CalculationAttributes attributesIncreaseEachLevel;
  float pAtkHealRate = 0;
  float pAtkHealRateIncreaseEachLevel = 0;
  float mAtkHealRate = 0;
  float mAtkHealRateIncreaseEachLevel = 0;
  int32_t clearBuffs = 0;
  int32_t clearNerfs = 0;
  bool isStun = false;

  float GetApplyChance(int32_t level) const { return applyChance + applyChanceIncreaseEachLevel * level; }
  float GetPAtkHealRate(int32_t level) const { return pAtkHealRate + pAtkHealRateIncreaseEachLevel * level; }
  float GetMAtkHealRate(int32_t level) const { return mAtkHealRate + mAtkHealRateIncreaseEachLevel * level; }
  CalculationAttributes GetAttributes(int32_t level) const {
    return attributes + attributesIncreaseEachLevel * static_cast<float>(level);
  }
  // draw01 is a uniform draw in 0..1. A chance of 1 or more always applies and one
  // of 0 or less never does, whatever the draw's ends.
  bool RandomToApply(int32_t level, float draw01) const;
};

struct SkillBuff : BaseSkillBuff {
  BuffScope buffScope = BuffScope::Self;
  int32_t applyTurns = 1;
  // Fractional although turns are whole; GetApplyTurns makes the whole number.
  float applyTurnsIncreaseEachLevel = 0;

  // Never below 0, also with a negative increase.
  int32_t GetApplyTurns(int32_t level) const;
};

struct BaseSkill : BaseGameData {
  AssetId icon;
  const BaseSkillCastAnimationData* castAnimation = nullptr;
  virtual std::vector<const BaseSkillBuff*> GetBuffs() const = 0;
};

struct Skill : BaseSkill {
  SkillUsageScope usageScope = SkillUsageScope::Self;
  int32_t coolDownTurns = 0;
  float coolDownIncreaseEachLevel = 0;
  std::vector<SkillAttack> attacks;
  // Entries are held by value, so a pointer to one may dangle once this vector grows or is
  // replaced.
  std::vector<SkillBuff> buffs;

  std::vector<const BaseSkillBuff*> GetBuffs() const override;
  // Never below 0, also with a negative increase.
  int32_t GetCoolDownTurns(int32_t level) const;
};

}  // namespace qelvar::data
