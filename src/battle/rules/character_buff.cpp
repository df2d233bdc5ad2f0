/*
 * Implements a buff's lookup of its skill data, its heal or poison, and its turn count. The amount
 * is worked out once at construction and applied there, then again for each counted turn until the
 * skill's turn limit.
 */
#include "battle/rules/character_buff.h"

#include <cmath>

#include "battle/rules/base_character_entity.h"
#include "battle/rules/battle.h"
#include "data/skill.h"
#include "util/pure/numeric.h"

namespace qelvar::battle {

BaseCharacterBuff::BaseCharacterBuff(int32_t level, const data::BaseSkill* skill, int32_t buffIndex,
                                     BaseCharacterEntity* giver, BaseCharacterEntity* receiver)
    : Giver(giver), Receiver(receiver), Level(level), Skill(skill), BuffIndex(buffIndex) {
  // Without a skill the list stays empty, so Buff returns null and the attributes and rates fall
  // back to defaults. Skill id "HEAL" with index 1 gives the id "HEAL_1".
  if (skill) {
    buffs = skill->GetBuffs();
    id_ = skill->Id() + "_" + std::to_string(buffIndex);
  }
}

BaseCharacterBuff::~BaseCharacterBuff() = default;

const data::BaseSkillBuff* BaseCharacterBuff::Buff() const {
  if (BuffIndex < 0 || static_cast<size_t>(BuffIndex) >= buffs.size()) return nullptr;
  return buffs[static_cast<size_t>(BuffIndex)];
}

data::CalculationAttributes BaseCharacterBuff::Attributes() const {
  const data::BaseSkillBuff* buff = Buff();
  return buff ? buff->GetAttributes(Level) : data::CalculationAttributes{};
}

float BaseCharacterBuff::PAtkHealRate() const {
  const data::BaseSkillBuff* buff = Buff();
  return buff ? buff->GetPAtkHealRate(Level) : 0;
}

float BaseCharacterBuff::MAtkHealRate() const {
  const data::BaseSkillBuff* buff = Buff();
  return buff ? buff->GetMAtkHealRate(Level) : 0;
}

void BaseCharacterBuff::BuffRemove() {
  for (auto& effect : effects)
    if (effect) effect->Remove();
  effects.clear();
}

CharacterBuff::CharacterBuff(int32_t level, const data::BaseSkill* skill, int32_t buffIndex,
                             BaseCharacterEntity* giver, BaseCharacterEntity* receiver)
    : BaseCharacterBuff(level, skill, buffIndex, giver, receiver) {
  // Listeners hear of the buff before its first heal, so the creation event precedes the heal
  // text.
  if (Receiver) Receiver->Manager().Notify([&](BattleListener& l) { l.OnBuffCreated(*this); });
  // The heal comes from the giver's own level curves: no equipment, buffs or rates.
  data::CalculationAttributes g;
  if (Giver && Giver->Item())
    if (auto attributes = Giver->Item()->Attributes()) g = *attributes;
  // Each part is rounded up: rate 0.5 on 25 attack gives 13, while -0.5 gives -12. The 64-bit sum
  // cannot overflow before it is saturated.
  int64_t heal = 0;
  if (PAtkHealRate() != 0)
    heal += util::ClampToInt32(std::ceil(static_cast<double>(PAtkHealRate()) * g.pAtk));
  if (MAtkHealRate() != 0)
    heal += util::ClampToInt32(std::ceil(static_cast<double>(MAtkHealRate()) * g.mAtk));
  healAmount = util::SaturateToInt32(heal);
  ApplyHeal();
}

const data::SkillBuff* CharacterBuff::CastedBuff() const {
  return dynamic_cast<const data::SkillBuff*>(Buff());
}

// A buff that is not a SkillBuff lasts 0 turns, so it has ended as soon as it is made.
int32_t CharacterBuff::ApplyTurns() const {
  const data::SkillBuff* buff = CastedBuff();
  return buff ? buff->GetApplyTurns(Level) : 0;
}

// Gives the share of turns already counted: 1 of 4 is 0.25. A buff without turns gives 1, which
// also avoids dividing by zero.
float CharacterBuff::GetRemainsDurationRate() const {
  const int32_t turns = ApplyTurns();
  if (turns <= 0) return 1;
  return static_cast<float>(turnsCount) / static_cast<float>(turns);
}

float CharacterBuff::GetRemainsDuration() const {
  return static_cast<float>(ApplyTurns() - turnsCount);
}

void CharacterBuff::ApplyHeal() {
  if (healAmount == 0 || !Receiver) return;
  Receiver->SetHp(Receiver->Hp() + static_cast<float>(healAmount));
  const CombatTextKind kind = healAmount > 0 ? CombatTextKind::Heal : CombatTextKind::Poison;
  // The smallest int32 has no positive counterpart, so it is shown as the largest one instead of
  // overflowing in abs.
  const int32_t shown = healAmount == util::kInt32Min ? util::kInt32Max : std::abs(healAmount);
  BaseCharacterEntity& receiver = *Receiver;
  receiver.Manager().Notify([&](BattleListener& l) { l.OnCombatText(kind, shown, receiver); });
}

// The heal at creation is not counted, so a 3-turn buff can heal up to 4 times.
void CharacterBuff::IncreaseTurnsCount() {
  if (turnsCount < ApplyTurns()) {
    ApplyHeal();
    ++turnsCount;
  }
}

}  // namespace qelvar::battle
