/*
 * Turns a skill's attack and buff entries into hit values and into calls on the characters they
 * reach. A scope is first reduced to a number of random receivers, and TakeRandom then draws that
 * many from a list of candidates. Both entry points take the chosen character from the caster's
 * ActionTarget, so it must be set before they run. The draws share the battle's random source, so
 * their number and order are part of the result: adding, dropping or swapping one shifts those
 * after it.
 */
#include "battle/rules/skill_action.h"

#include <algorithm>

#include "battle/rules/base_character_entity.h"
#include "battle/rules/battle.h"
#include "data/skill.h"
#include "util/pure/numeric.h"

namespace qelvar::battle {

namespace {

using data::AttackScope;
using data::BuffScope;

bool NamesSelectedTarget(BuffScope scope) {
  return scope == BuffScope::SelectedTarget || scope == BuffScope::SelectedAndOneRandomTargets ||
         scope == BuffScope::SelectedAndTwoRandomTargets || scope == BuffScope::SelectedAndThreeRandomTargets;
}

struct ReceiverCounts {
  size_t allies = 0;
  size_t foes = 0;
};

// Counts only the random receivers; Self and the selected target are served by ApplySkillBuffs.
// With a foe selected, SelectedAndTwoRandomTargets gives {0, 2}, and without a target {0, 0}. A
// count may exceed the list, as TakeRandom stops once the list is empty.
ReceiverCounts CountsFor(BuffScope scope, const BaseCharacterEntity& caster,
                         const BaseCharacterEntity* target, size_t allyCount, size_t foeCount) {
  auto ofTargetSide = [&](size_t n) -> ReceiverCounts {
    if (!target) return {};
    return caster.IsSameTeamWith(target) ? ReceiverCounts{n, 0} : ReceiverCounts{0, n};
  };
  switch (scope) {
    case BuffScope::Self:
    case BuffScope::SelectedTarget:
      return {};
    case BuffScope::SelectedAndOneRandomTargets:
      return ofTargetSide(1);
    case BuffScope::SelectedAndTwoRandomTargets:
      return ofTargetSide(2);
    case BuffScope::SelectedAndThreeRandomTargets:
      return ofTargetSide(3);
    case BuffScope::OneRandomAlly:
      return {1, 0};
    case BuffScope::TwoRandomAllies:
      return {2, 0};
    case BuffScope::ThreeRandomAllies:
      return {3, 0};
    case BuffScope::FourRandomAllies:
      return {4, 0};
    case BuffScope::AllAllies:
      return {allyCount, 0};
    case BuffScope::OneRandomEnemy:
      return {0, 1};
    case BuffScope::TwoRandomEnemies:
      return {0, 2};
    case BuffScope::ThreeRandomEnemies:
      return {0, 3};
    case BuffScope::FourRandomEnemies:
      return {0, 4};
    case BuffScope::AllEnemies:
      return {0, foeCount};
    case BuffScope::All:
      return {allyCount, foeCount};
  }
  return {};
}

// AllEnemies asks for as many draws as there are foes, and as a drawn foe leaves the list, each is
// reached once, in random order.
size_t ExtraHits(AttackScope scope, size_t foeCount) {
  switch (scope) {
    case AttackScope::SelectedTarget:
      return 0;
    case AttackScope::SelectedAndOneRandomTargets:
    case AttackScope::OneRandomEnemy:
      return 1;
    case AttackScope::SelectedAndTwoRandomTargets:
    case AttackScope::TwoRandomEnemies:
      return 2;
    case AttackScope::SelectedAndThreeRandomTargets:
    case AttackScope::ThreeRandomEnemies:
      return 3;
    case AttackScope::FourRandomEnemies:
      return 4;
    case AttackScope::AllEnemies:
      return foeCount;
  }
  return 0;
}

bool HitsSelectedTarget(AttackScope scope) {
  return scope == AttackScope::SelectedTarget || scope == AttackScope::SelectedAndOneRandomTargets ||
         scope == AttackScope::SelectedAndTwoRandomTargets ||
         scope == AttackScope::SelectedAndThreeRandomTargets;
}

// Takes up to `count` characters out of `candidates` at random, in the order drawn.
template <class F>
void TakeRandom(Battle& battle, std::vector<BaseCharacterEntity*>& candidates, size_t count, F&& use) {
  while (count > 0 && !candidates.empty()) {
    const int32_t size = static_cast<int32_t>(std::min<size_t>(candidates.size(), util::kInt32Max));
    // Relies on a range that leaves out its upper end, since size itself would lie past the list.
    const size_t index = static_cast<size_t>(battle.Random().Range(0, size));
    BaseCharacterEntity* picked = candidates[index];
    // Removing the drawn character keeps it from being drawn twice, and erase keeps the others in
    // order, which later draws depend on.
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(index));
    use(*picked);
    --count;
  }
}

}  // namespace

HitValues SkillAttackValues(const data::SkillAttack& entry, int32_t level) {
  HitValues v;
  v.pAtkRate = entry.attackDamage.GetPAtkDamageRate(level);
  v.mAtkRate = entry.attackDamage.GetMAtkDamageRate(level);
  v.hitCount = entry.attackDamage.hitCount;
  v.fixDamage = util::TruncateToInt32(entry.attackDamage.GetFixDamage(level));
  return v;
}

void ApplySkillBuffs(BaseCharacterEntity& caster, const CharacterSkill& skill) {
  const data::Skill* definition = skill.CastedSkill();
  if (!definition) return;
  Battle& battle = caster.Manager();
  const int32_t level = skill.Level;
  BaseCharacterEntity* target = caster.ActionTarget;
  for (size_t i = 0; i < definition->buffs.size(); ++i) {
    const data::SkillBuff& entry = definition->buffs[i];
    const int32_t index = static_cast<int32_t>(i);
    // Fetched anew for every entry, because the erasing and drawing below use the lists up.
    std::vector<BaseCharacterEntity*> allies = battle.GetAllies(caster);
    std::vector<BaseCharacterEntity*> foes = battle.GetFoes(caster);
    // The chance is drawn for every entry, Self ones included, before any of its receivers.
    if (!entry.RandomToApply(level, battle.Random().Value01())) continue;
    if (entry.buffScope == BuffScope::Self) {
      caster.ApplyBuff(&caster, level, definition, index);
      continue;
    }
    if (target && NamesSelectedTarget(entry.buffScope)) target->ApplyBuff(&caster, level, definition, index);
    const ReceiverCounts counts = CountsFor(entry.buffScope, caster, target, allies.size(), foes.size());
    std::erase(allies, target);
    std::erase(foes, target);
    auto give = [&](BaseCharacterEntity& receiver) { receiver.ApplyBuff(&caster, level, definition, index); };
    TakeRandom(battle, allies, counts.allies, give);
    TakeRandom(battle, foes, counts.foes, give);
  }
}

// With three foes and SelectedAndOneRandomTargets, the target is hit first and then one of all
// three is drawn. The list is taken by value because TakeRandom removes what it draws, and the
// caller's own list must stay whole.
void ForEachSkillAttackHit(BaseCharacterEntity& caster, const data::SkillAttack& entry,
                           std::vector<BaseCharacterEntity*> foes,
                           const std::function<void(BaseCharacterEntity&)>& hit) {
  if (caster.ActionTarget && HitsSelectedTarget(entry.attackScope)) hit(*caster.ActionTarget);
  // The selected target stays among the candidates: an extra hit may land on it again.
  TakeRandom(caster.Manager(), foes, ExtraHits(entry.attackScope, foes.size()), hit);
}

}  // namespace qelvar::battle
