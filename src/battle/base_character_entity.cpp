/*
 * Holds a fighter's state in battle and the rules for its attributes, HP, buffs, skills, actions
 * and damage. A turn goes through DoAction for a picked target or RandomAction for a drawn one;
 * both end in StartAction, which uses the skill and hands over to the battle's runner. Attack
 * scales the attacker's totals and passes them to the target's ReceiveDamageFrom, which draws the
 * outcome and lowers HP through SetHp, where death is handled. Totals are worked out anew from the
 * item and the held buffs at each call, so a changed buff counts at once. Listeners hear of the
 * steps through the battle.
 */
#include "battle/base_character_entity.h"

#include <algorithm>
#include <cmath>

#include "battle/battle.h"
#include "data/animation_data.h"
#include "data/base_item.h"
#include "data/game_database.h"
#include "data/skill.h"
#include "platform/core/log.h"
#include "util/numeric.h"
#include "util/weighted_randomizer.h"

namespace qelvar::battle {

namespace {

// A chance of 1 or more always holds and one of 0 or less never does; the draw
// is made either way so that the sequence of draws does not depend on it.
bool ChanceHolds(float chance, float draw) {
  if (chance >= 1) return true;
  if (chance <= 0) return false;
  return draw <= chance;
}

float Ceil(double value) {
  return static_cast<float>(std::ceil(value));
}

// The bonus is rounded up, not the sum: 10 at a rate of 0.25 gains 3 and becomes 13, while at
// -0.25 it gains -2 and becomes 8. The rate is cleared so that it can't be applied to the result
// again.
void ApplyRate(float& value, float& rate) {
  value = value + Ceil(static_cast<double>(value) * rate);
  rate = 0;
}

}  // namespace

BaseCharacterEntity::BaseCharacterEntity(Battle& battle) : battle_(battle) {}

BaseCharacterEntity::~BaseCharacterEntity() = default;

const data::CharacterItem* BaseCharacterEntity::CharacterData() const {
  return item_ ? item_->CharacterData() : nullptr;
}

// A missing item, the same item or one without character data changes nothing. Otherwise the
// skills are rebuilt, the item and equipment attributes are stored and HP is filled. The equipment
// bonus is read just here, so a later change of equipment does not reach this fighter by itself.
// Held buffs stay.
void BaseCharacterEntity::SetItem(const player::PlayerItemPtr& item) {
  if (!item || item == item_) return;
  const data::CharacterItem* character = item->CharacterData();
  if (!character) return;
  item_ = item;
  Skills.clear();
  for (const data::BaseSkill* skill : character->skills) {
    if (!skill) {
      platform::core::LogWarning("Character '" + character->Id() + "' has an absent skill; it is left out");
      continue;
    }
    // Actions are indexes into this list, not into the character's own: with an absent second
    // skill, the third one becomes action 1.
    Skills.emplace_back(1, skill);
  }
  itemAttributes_ =
      item->Attributes().value_or(data::CalculationAttributes{}) + item->EquipmentBonus(battle_.Inventory());
  Revive();
}

// Writes hp_ directly, so it does not go through the death handling of SetHp. The maximum includes
// the buffs held now.
void BaseCharacterEntity::Revive() {
  if (!item_) return;
  hp_ = static_cast<float>(MaxHp());
}

// HP is capped at the maximum but not raised to 0, so a value of -5 is kept as -5. Each call that
// leaves HP at 0 or below runs Dead.
void BaseCharacterEntity::SetHp(float value) {
  if (!std::isfinite(value)) {
    platform::core::LogWarning("HP of " + Label() + " is not a number; it becomes 0");
    value = 0;
  }
  hp_ = std::min(value, static_cast<float>(MaxHp()));
  if (hp_ <= 0) Dead();
}

int32_t BaseCharacterEntity::MaxHp() const {
  return util::TruncateToInt32(GetTotalAttributes().hp);
}

data::CalculationAttributes BaseCharacterEntity::GetTotalAttributes() const {
  data::CalculationAttributes a = itemAttributes_;
  // Buffs are added before the rates are applied, so rates sum up and don't compound: 100 HP plus
  // a buff of 20, with two rates of 0.25, gives 120 + 60 = 180.
  for (const auto& [id, buff] : Buffs) a = a + buff->Attributes();
  ApplyRate(a.hp, a.hpRate);
  ApplyRate(a.pAtk, a.pAtkRate);
  ApplyRate(a.pDef, a.pDefRate);
  ApplyRate(a.mAtk, a.mAtkRate);
  ApplyRate(a.mDef, a.mDefRate);
  ApplyRate(a.spd, a.spdRate);
  ApplyRate(a.eva, a.evaRate);
  ApplyRate(a.acc, a.accRate);
  return a;
}

int32_t BaseCharacterEntity::TurnSpeed() const {
  return std::max<int32_t>(1, util::TruncateToInt32(GetTotalAttributes().spd));
}

bool BaseCharacterEntity::IsPlayerCharacter() const {
  return Formation && Formation->isPlayerFormation;
}

bool BaseCharacterEntity::IsActiveCharacter() const {
  return battle_.ActiveCharacter == this;
}

bool BaseCharacterEntity::IsSameTeamWith(const BaseCharacterEntity* target) const {
  return target && Formation && target->Formation == Formation;
}

std::string BaseCharacterEntity::Label() const {
  std::string label = item_ ? item_->dataId : std::string("?");
  label += IsPlayerCharacter() ? "@P" : "@F";
  label += std::to_string(Position);
  return label;
}

CharacterBuff* BaseCharacterEntity::FindBuff(const std::string& id) const {
  for (const auto& [key, buff] : Buffs)
    if (key == id) return buff.get();
  return nullptr;
}

void BaseCharacterEntity::RemoveBuffAt(size_t index) {
  // The entry leaves the list before its end is handled, so that BuffRemove and the listeners see
  // the fighter without it. The local pointer keeps the buff alive until they are done.
  std::shared_ptr<CharacterBuff> buff = std::move(Buffs[index].second);
  Buffs.erase(Buffs.begin() + static_cast<std::ptrdiff_t>(index));
  buff->BuffRemove();
  battle_.Notify([&](BattleListener& l) { l.OnBuffEnded(*buff); });
}

// Buffs end first, so listeners hear each OnBuffEnded before OnDead.
void BaseCharacterEntity::Dead() {
  while (!Buffs.empty()) RemoveBuffAt(Buffs.size() - 1);
  battle_.Notify([&](BattleListener& l) { l.OnDead(*this); });
}

void BaseCharacterEntity::ApplyBuff(BaseCharacterEntity* caster, int32_t level, const data::BaseSkill* skill,
                                    int32_t buffIndex) {
  if (buffIndex < 0 || !skill || !IsAlive()) return;
  const std::vector<const data::BaseSkillBuff*> entries = skill->GetBuffs();
  if (static_cast<size_t>(buffIndex) >= entries.size() || !entries[static_cast<size_t>(buffIndex)]) return;
  auto buff = std::make_shared<CharacterBuff>(level, skill, buffIndex, caster, this);
  // A first poison that kills the receiver leaves nothing behind: it has no turns to come.
  if (buff->GetRemainsDuration() > 0 && IsAlive()) {
    // One buff per id is held: a new one replaces the old instead of stacking, and the old one's
    // end is announced before the new one goes in.
    for (size_t i = 0; i < Buffs.size(); ++i) {
      if (Buffs[i].first == buff->Id()) {
        RemoveBuffAt(i);
        break;
      }
    }
    Buffs.emplace_back(buff->Id(), buff);
    return;
  }
  // A buff with no turns left, or whose receiver has died, is ended at once and does not enter the
  // list.
  buff->BuffRemove();
  battle_.Notify([&](BattleListener& l) { l.OnBuffEnded(*buff); });
}

void BaseCharacterEntity::DecreaseBuffsTurn() {
  // A tick can kill the holder, and Dead empties Buffs, so the loop walks a copy that keeps the
  // buffs alive. Positions are looked up again before each removal because they may have shifted.
  std::vector<std::shared_ptr<CharacterBuff>> held;
  held.reserve(Buffs.size());
  for (const auto& [id, buff] : Buffs) held.push_back(buff);
  // From the last held to the first: with a heal and a poison held together the
  // order decides whether the holder lives through its turn start.
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    const auto& buff = *it;
    auto still = [&]() -> std::optional<size_t> {
      for (size_t i = 0; i < Buffs.size(); ++i)
        if (Buffs[i].second == buff) return i;
      return std::nullopt;
    };
    if (!still()) continue;  // ended by an earlier tick's death
    buff->IncreaseTurnsCount();
    if (!buff->IsEnd()) continue;
    if (auto index = still()) RemoveBuffAt(*index);
  }
}

void BaseCharacterEntity::DecreaseSkillsTurn() {
  for (auto it = Skills.rbegin(); it != Skills.rend(); ++it) it->IncreaseTurnsCount();
}

void BaseCharacterEntity::ResetStates() {
  ActionTarget = nullptr;
  Action = ACTION_ATTACK;
  IsDoingAction = false;
}

// Cooldown is not checked here but in DoAction, so a skill that isn't ready can be selected. A
// refused index keeps the former action.
bool BaseCharacterEntity::SetAction(int32_t action) {
  if (action != ACTION_ATTACK && (action < 0 || static_cast<size_t>(action) >= Skills.size())) return false;
  Action = action;
  battle_.ShowTargetScopes(*this);
  return true;
}

CharacterSkill* BaseCharacterEntity::SelectedSkill() {
  if (Action == ACTION_ATTACK || Action < 0 || static_cast<size_t>(Action) >= Skills.size()) return nullptr;
  return &Skills[static_cast<size_t>(Action)];
}

// A refusal changes no state, so the player can simply pick another target. Ally accepts the
// caster too, as it belongs to its own formation, and All accepts any living target. Enemy skills
// leave the switch and share the check of the plain attack below: neither self nor a teammate.
bool BaseCharacterEntity::DoAction(BaseCharacterEntity* target) {
  if (IsDoingAction) return false;
  if (!target || !target->IsAlive()) return false;
  if (Action != ACTION_ATTACK) {
    CharacterSkill* skill = SelectedSkill();
    if (!skill || !skill->CastedSkill() || !skill->IsReady()) return false;
    switch (skill->CastedSkill()->usageScope) {
      case data::SkillUsageScope::Enemy:
        break;
      case data::SkillUsageScope::Ally:
        if (!IsSameTeamWith(target)) return false;
        ActionTarget = target;
        StartAction();
        return true;
      case data::SkillUsageScope::Self:
        if (target != this) return false;
        ActionTarget = target;
        StartAction();
        return true;
      case data::SkillUsageScope::All:
        ActionTarget = target;
        StartAction();
        return true;
    }
  }
  if (target == this || IsSameTeamWith(target)) return false;
  ActionTarget = target;
  StartAction();
  return true;
}

void BaseCharacterEntity::ChooseRandomAction() {
  // The attack and each ready skill weigh 5, so with two ready skills each of the three choices
  // has a chance of 1 in 3.
  std::vector<std::pair<int32_t, int32_t>> choices{{ACTION_ATTACK, 5}};
  for (size_t i = 0; i < Skills.size(); ++i)
    if (Skills[i].CastedSkill() && Skills[i].IsReady()) choices.emplace_back(static_cast<int32_t>(i), 5);
  Action = util::WeightedRandomizer<int32_t>::From(std::move(choices), &battle_.Random())
               .TakeOne()
               .value_or(ACTION_ATTACK);
  const CharacterSkill* skill = SelectedSkill();
  if (!skill) {
    ActionTarget = battle_.PickRandom(battle_.GetFoes(*this));
    return;
  }
  switch (skill->CastedSkill()->usageScope) {
    case data::SkillUsageScope::Ally:
      ActionTarget = battle_.PickRandom(battle_.GetAllies(*this));
      break;
    case data::SkillUsageScope::Enemy:
      ActionTarget = battle_.PickRandom(battle_.GetFoes(*this));
      break;
    // The caster is the target of its own Self skill, as when the player picks it.
    case data::SkillUsageScope::Self:
      ActionTarget = this;
      break;
    case data::SkillUsageScope::All:
      ActionTarget = nullptr;
      break;
  }
}

// The checks of DoAction are not needed for the skill here, since just ready ones are put to the
// draw.
void BaseCharacterEntity::RandomAction() {
  ChooseRandomAction();
  StartAction();
}

void BaseCharacterEntity::StartAction() {
  if (IsDoingAction) return;
  // The skill is used before listeners are told, so they already see its new state.
  if (CharacterSkill* skill = SelectedSkill()) skill->OnUseSkill();
  battle_.Notify([&](BattleListener& l) { l.OnActionStarted(*this); });
  if (!battle_.runner) {
    platform::core::LogError("No action runner: " + Label() + " cannot act");
    return;
  }
  battle_.runner->RunAction(*this);
}

const data::BaseAttackAnimationData* BaseCharacterEntity::DrawAttackAnimation() {
  const data::CharacterItem* character = CharacterData();
  if (!character || character->attackAnimations.empty()) return nullptr;
  const int32_t count =
      static_cast<int32_t>(std::min<size_t>(character->attackAnimations.size(), util::kInt32Max));
  const auto* drawn = character->attackAnimations[static_cast<size_t>(battle_.Random().Range(0, count))];
  // Null has three causes: no character data, an empty list, or a drawn entry that is another kind
  // of animation.
  return dynamic_cast<const data::AttackAnimationData*>(drawn);
}

HitResult BaseCharacterEntity::Attack(BaseCharacterEntity* target, float pAtkRate, float mAtkRate,
                                      int32_t hitCount, int32_t fixDamage) {
  if (!target) return {};
  const data::CalculationAttributes a = GetTotalAttributes();
  return target->ReceiveDamageFrom(this, Ceil(static_cast<double>(a.pAtk) * pAtkRate),
                                   Ceil(static_cast<double>(a.mAtk) * mAtkRate), util::TruncateToInt32(a.acc),
                                   a.critChance, a.critDamageRate, hitCount, fixDamage);
}

// Without an attacker OnHit is not sent; the rest runs as for an attack.
HitResult BaseCharacterEntity::ReceiveDamage(float pAtk, float mAtk, int32_t acc, float critChance,
                                             float critDamageRate, int32_t hitCount, int32_t fixDamage) {
  return ReceiveDamageFrom(nullptr, pAtk, mAtk, acc, critChance, critDamageRate, hitCount, fixDamage);
}

HitResult BaseCharacterEntity::ReceiveDamageFrom(BaseCharacterEntity* attacker, float pAtk, float mAtk,
                                                 int32_t acc, float critChance, float critDamageRate,
                                                 int32_t /*hitCount*/, int32_t fixDamage) {
  platform::core::RandomSource& random = battle_.Random();
  const data::CalculationAttributes d = GetTotalAttributes();
  const data::GameDatabase* database = battle_.Database();
  // Each defence works against its own kind of attack and can't eat into the other: 50 against 30
  // and 10 against 20 give 20 + 0. With a variation of 0.125 that gains 3, and fixed damage of 5
  // makes it 28. A critical rate of 1.5 then gives 42, and a block rate of 2 halves it to 21.
  const double base =
      std::max(0.0, static_cast<double>(pAtk) - d.pDef) + std::max(0.0, static_cast<double>(mAtk) - d.mDef);
  const float vary = database ? random.Range(database->minAtkVaryRate, database->maxAtkVaryRate) : 0.0f;
  double damage = base + (std::ceil(base * vary) + fixDamage);
  HitResult result;
  if (ChanceHolds(critChance, random.Value01())) {
    damage = std::ceil(damage * critDamageRate);
    result.critical = true;
  }
  if (ChanceHolds(d.blockChance, random.Value01())) {
    if (d.blockDamageRate > 0) {
      damage = std::ceil(damage / d.blockDamageRate);
    } else {
      platform::core::LogWarning("Block rate of " + Label() + " is not above 0; the block divides nothing");
    }
    result.blocked = true;
  }
  // An evasion of 0 makes the chance unbounded; a negative one makes every hit miss.
  const double hitChance = acc < 1 ? 0.0 : static_cast<double>(acc) / d.eva;
  // Accuracy 50 against evasion 100 gives a chance of 0.5, and equal values hit for certain. The
  // cap at 2 keeps an unbounded chance finite without changing the outcome, as 1 already holds.
  result.landed =
      !(hitChance < 0) && ChanceHolds(static_cast<float>(std::min(hitChance, 2.0)), random.Value01());
  // A hit that lands can do 0 damage but can't heal; on a miss the amount keeps its default.
  if (result.landed) result.amount = std::max(0, util::TruncateToInt32(damage));
  // OnHit and the combat text go out before SetHp, so those listeners still see the HP from before
  // the hit. A deadly hit sends OnDead from within SetHp, ahead of OnHurt.
  if (attacker) battle_.Notify([&](BattleListener& l) { l.OnHit(*attacker, *this, result); });
  if (result.landed) {
    // A hit that is both critical and blocked shows as a block, though its amount includes both.
    const CombatTextKind kind = result.blocked    ? CombatTextKind::Block
                                : result.critical ? CombatTextKind::Critical
                                                  : CombatTextKind::Damage;
    battle_.Notify([&](BattleListener& l) { l.OnCombatText(kind, result.amount, *this); });
    SetHp(hp_ - static_cast<float>(result.amount));
  } else {
    battle_.Notify([&](BattleListener& l) { l.OnCombatText(CombatTextKind::Miss, 0, *this); });
  }
  // Sent after a miss as well, so it does not prove that HP went down.
  battle_.Notify([&](BattleListener& l) { l.OnHurt(*this); });
  return result;
}

}  // namespace qelvar::battle
