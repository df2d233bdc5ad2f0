#include "battle/rules/skilled_play.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "battle/rules/base_character_entity.h"
#include "battle/rules/battle.h"
#include "data/skill.h"

namespace qelvar::battle {

namespace {

using data::AttackScope;
using data::BuffScope;
using data::SkillUsageScope;

// Below this share of its HP an ally is healed at once; a party heal waits
// until two allies are below the second share, or one is below the third.
constexpr float kHealOneBelow = 0.5f;
constexpr float kHealAllBelow = 0.75f;
constexpr float kHealAllAnyBelow = 0.35f;

float HpShare(const BaseCharacterEntity& c) {
  const int32_t max = c.MaxHp();
  return max > 0 ? c.Hp() / static_cast<float>(max) : 0.0f;
}

bool OnFoes(BuffScope scope) {
  return scope == BuffScope::OneRandomEnemy || scope == BuffScope::TwoRandomEnemies ||
         scope == BuffScope::ThreeRandomEnemies || scope == BuffScope::FourRandomEnemies ||
         scope == BuffScope::AllEnemies;
}

bool OnSeveralAllies(BuffScope scope) {
  return scope == BuffScope::TwoRandomAllies || scope == BuffScope::ThreeRandomAllies ||
         scope == BuffScope::FourRandomAllies || scope == BuffScope::AllAllies || scope == BuffScope::All;
}

// What a skill does, as far as choosing it goes.
struct SkillKind {
  bool healsOne = false;      // heals the ally it is aimed at
  bool healsAll = false;      // heals several allies
  bool raisesAllies = false;  // attributes for the caster or its allies, no heal
  bool damages = false;       // hits foes
  bool spreads = false;       // reaches more foes than the one aimed at
  bool poisons = false;       // hurts its foe over turns
};

SkillKind KindOf(const data::Skill& skill) {
  SkillKind k;
  const bool aimsAtFoe = skill.usageScope == SkillUsageScope::Enemy;
  for (const data::SkillAttack& attack : skill.attacks) {
    k.damages = true;
    k.spreads = k.spreads || attack.attackScope != AttackScope::SelectedTarget;
  }
  for (const data::SkillBuff& buff : skill.buffs) {
    const bool heals = buff.pAtkHealRate > 0 || buff.mAtkHealRate > 0;
    const bool hurts = buff.pAtkHealRate < 0 || buff.mAtkHealRate < 0;
    const bool onFoes = OnFoes(buff.buffScope) || (aimsAtFoe && buff.buffScope != BuffScope::Self);
    if (heals && !onFoes) {
      if (OnSeveralAllies(buff.buffScope)) {
        k.healsAll = true;
      } else if (skill.usageScope == SkillUsageScope::Ally) {
        k.healsOne = true;
      } else {
        k.raisesAllies = true;  // a heal on the caster alone counts as a buff of its own
      }
    } else if (hurts && onFoes) {
      k.poisons = true;
    } else if (!onFoes) {
      k.raisesAllies = true;
    }
  }
  return k;
}

// The first buff of the skill the character already holds (a buff of its own,
// or one it gave the whole party): raising it again only restarts it.
bool HoldsBuffOf(const BaseCharacterEntity& c, const data::Skill& skill) {
  for (size_t i = 0; i < skill.buffs.size(); ++i)
    if (c.FindBuff(skill.Id() + "_" + std::to_string(i))) return true;
  return false;
}

BaseCharacterEntity* Weakest(const std::vector<BaseCharacterEntity*>& list) {
  BaseCharacterEntity* best = nullptr;
  for (BaseCharacterEntity* c : list)
    if (!best || c->Hp() < best->Hp()) best = c;
  return best;
}

BaseCharacterEntity* MostHurt(const std::vector<BaseCharacterEntity*>& list) {
  BaseCharacterEntity* best = nullptr;
  for (BaseCharacterEntity* c : list)
    if (!best || HpShare(*c) < HpShare(*best)) best = c;
  return best;
}

// The healthiest foe not yet hurt by this skill's poison, else the healthiest.
BaseCharacterEntity* PoisonTarget(const std::vector<BaseCharacterEntity*>& foes, const data::Skill& skill) {
  BaseCharacterEntity* best = nullptr;
  BaseCharacterEntity* fresh = nullptr;
  for (BaseCharacterEntity* c : foes) {
    if (!best || c->Hp() > best->Hp()) best = c;
    if (!HoldsBuffOf(*c, skill) && (!fresh || c->Hp() > fresh->Hp())) fresh = c;
  }
  return fresh ? fresh : best;
}

void Choose(BaseCharacterEntity& c, int32_t action, BaseCharacterEntity* target) {
  c.Action = action;
  c.ActionTarget = target;
}

}  // namespace

void ChooseSkilledAction(BaseCharacterEntity& c) {
  Battle& battle = c.Manager();
  const std::vector<BaseCharacterEntity*> allies = battle.GetAllies(c);
  const std::vector<BaseCharacterEntity*> foes = battle.GetFoes(c);
  BaseCharacterEntity* weakestFoe = Weakest(foes);
  BaseCharacterEntity* mostHurt = MostHurt(allies);
  const size_t hurtAllies =
      static_cast<size_t>(std::count_if(allies.begin(), allies.end(), [](const BaseCharacterEntity* a) {
        return HpShare(*a) < kHealAllBelow;
      }));
  // The fight goes on for a while yet: more than one foe, or one with most of its HP.
  const bool longFight = foes.size() > 1 || (weakestFoe && HpShare(*weakestFoe) > 0.5f);

  struct Pick {
    int32_t action;
    BaseCharacterEntity* target;
  };
  // A spread on a lone foe comes after a single strike, which hits it harder.
  std::optional<Pick> heal, partyHeal, buff, spread, poison, hit, spreadHit;
  for (size_t i = 0; i < c.Skills.size(); ++i) {
    const CharacterSkill& skill = c.Skills[i];
    const data::Skill* data = skill.CastedSkill();
    if (!data || !skill.IsReady()) continue;
    const int32_t action = static_cast<int32_t>(i);
    const SkillKind kind = KindOf(*data);
    BaseCharacterEntity* self = data->usageScope == SkillUsageScope::All ? nullptr : &c;
    if (kind.healsOne && mostHurt && HpShare(*mostHurt) < kHealOneBelow) {
      if (!heal) heal = Pick{action, mostHurt};
    } else if (kind.healsAll) {
      if (!partyHeal && (hurtAllies >= 2 || (mostHurt && HpShare(*mostHurt) < kHealAllAnyBelow)))
        partyHeal = Pick{action, self};
    } else if (kind.damages && data->usageScope == SkillUsageScope::Enemy && weakestFoe) {
      if (kind.poisons) {
        if (!poison && longFight) poison = Pick{action, PoisonTarget(foes, *data)};
      } else if (kind.spreads) {
        if (!spread && foes.size() > 1) spread = Pick{action, weakestFoe};
        if (!spreadHit) spreadHit = Pick{action, weakestFoe};
      } else if (!hit) {
        hit = Pick{action, weakestFoe};
      }
    } else if (kind.poisons && data->usageScope == SkillUsageScope::Enemy && weakestFoe) {
      if (!poison && longFight) poison = Pick{action, PoisonTarget(foes, *data)};
    } else if (kind.raisesAllies && !kind.damages && longFight && !HoldsBuffOf(c, *data)) {
      if (!buff) buff = Pick{action, data->usageScope == SkillUsageScope::Ally ? mostHurt : self};
    }
  }
  for (const auto& pick : {heal, partyHeal, buff, spread, poison, hit, spreadHit}) {
    if (pick) return Choose(c, pick->action, pick->target);
  }
  Choose(c, ACTION_ATTACK, weakestFoe);
}

}  // namespace qelvar::battle
