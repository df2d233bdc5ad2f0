// Small operations of the definitions: draws, level rules and read helpers.

#include <algorithm>

#include "data/animation_data.h"
#include "data/base_item.h"
#include "data/iap_package.h"
#include "data/loot_box.h"
#include "data/skill.h"
#include "data/stage.h"
#include "util/pure/numeric.h"
#include "util/pure/weighted_randomizer.h"

namespace qelvar::data {
namespace {
// Has static lifetime because accessors here hand it out by reference when the item or animation
// is missing; a local string would dangle.
const std::string kEmpty;
}

const std::string& ItemAmount::Id() const { return item ? item->Id() : kEmpty; }

// Draws one set by its randomWeight and returns a pointer into randomFoes, so the result is usable
// only while that vector stays unchanged. When the randomizer yields nothing, the result is null
// and the caller has to test for it.
const StageRandomFoe* Stage::RandomFoes(platform::core::RandomSource* random) const {
  std::vector<std::pair<const StageRandomFoe*, int32_t>> weights;
  weights.reserve(randomFoes.size());
  for (const StageRandomFoe& set : randomFoes) weights.emplace_back(&set, set.randomWeight);
  return util::WeightedRandomizer<const StageRandomFoe*>::From(std::move(weights), random)
      .TakeOne()
      .value_or(nullptr);
}

const LootBoxReward* LootBox::RandomReward(platform::core::RandomSource* random) const {
  std::vector<std::pair<const LootBoxReward*, int32_t>> weights;
  weights.reserve(lootboxRewards.size());
  for (const LootBoxReward& reward : lootboxRewards) weights.emplace_back(&reward, reward.randomWeight);
  return util::WeightedRandomizer<const LootBoxReward*>::From(std::move(weights), random)
      .TakeOne()
      .value_or(nullptr);
}

std::string IapPackage::GetTitle(const ProductCatalogItem* catalog, const ProductMetadata* metadata) const {
  if (!catalog) return "Unknow";
  if (metadata && !metadata->localizedTitle.empty()) return metadata->localizedTitle;
  return catalog->defaultTitle;
}

std::string IapPackage::GetDescription(const ProductCatalogItem* catalog,
                                       const ProductMetadata* metadata) const {
  if (!catalog) return "";
  if (metadata && !metadata->localizedDescription.empty()) return metadata->localizedDescription;
  return catalog->defaultDescription;
}

// Needs both records, since the price and the currency code come from the metadata: "4.99" and
// "USD" give "4.99 USD".
std::string IapPackage::GetSellPrice(const ProductCatalogItem* catalog, const ProductMetadata* metadata) const {
  if (!catalog || !metadata) return "N/A";
  return metadata->localizedPrice + " " + metadata->isoCurrencyCode;
}

// The ends are settled without the draw, so a chance of 1 applies even for a draw of exactly 1.
// Between them the comparison is strict: with a chance of 0.25 a draw of 0.2 applies and 0.25 does
// not.
bool BaseSkillBuff::RandomToApply(int32_t level, float draw01) const {
  const float chance = GetApplyChance(level);
  if (chance >= 1.0f) return true;
  if (chance <= 0.0f) return false;
  return draw01 < chance;
}

int32_t SkillBuff::GetApplyTurns(int32_t level) const {
  // The level's share is cut to a whole number before it is added: 2 turns plus 0.5 per level at
  // level 3 is 2 + 1 = 3. Summing in 64 bits keeps large values from overflowing before the result
  // is clamped.
  const int64_t turns =
      static_cast<int64_t>(applyTurns) + util::TruncateToInt32(applyTurnsIncreaseEachLevel * static_cast<float>(level));
  return util::SaturateToInt32(std::max<int64_t>(0, turns));
}

std::vector<const BaseSkillBuff*> Skill::GetBuffs() const {
  std::vector<const BaseSkillBuff*> list;
  list.reserve(buffs.size());
  for (const SkillBuff& buff : buffs) list.push_back(&buff);
  return list;
}

// A negative increase shortens the wait with level, but never below zero: 5 turns with -1 per
// level gives 2 at level 3 and 0 at level 7.
int32_t Skill::GetCoolDownTurns(int32_t level) const {
  const int64_t turns = static_cast<int64_t>(coolDownTurns) +
                        util::TruncateToInt32(coolDownIncreaseEachLevel * static_cast<float>(level));
  return util::SaturateToInt32(std::max<int64_t>(0, turns));
}

// By clip, a length counts only if a clip is named; without one the duration is 0 whatever
// animationClipLength holds.
float AnimationData::AnimationDuration() const {
  switch (type) {
    case AnimationDataType::ChangeAnimationByState: return animationDuration;
    case AnimationDataType::ChangeAnimationByClip: return animationClip.empty() ? 0.0f : animationClipLength;
  }
  return 0.0f;
}

// Turns the hit time into a share of the whole animation, so the duration fields must be filled in
// first: 0.5 of 2.0 gives 0.25. If either time is not positive the present rate stays, though
// still capped at 1.
void BaseAttackAnimationData::SetHitDurationRate() {
  const float duration = AnimationDuration();
  if (hitDuration > 0 && duration > 0) hitDurationRate = hitDuration / duration;
  if (hitDurationRate > 1) hitDurationRate = 1;
}

int32_t ActionStateOf(const AnimationData* a) { return a ? a->animationActionState : 0; }
float AnimationDurationOf(const AnimationData* a) { return a ? a->AnimationDuration() : 0.0f; }
const AssetId& ClipOf(const AnimationData* a) { return a ? a->animationClip : kEmpty; }
float HitDurationOf(const BaseAttackAnimationData* a) {
  return a ? a->hitDurationRate * a->AnimationDuration() : 0.0f;
}
const AssetId& DamageTemplateOf(const BaseAttackAnimationData* a) { return a ? a->damage : kEmpty; }
bool IsRangeAttackOf(const BaseAttackAnimationData* a) { return a && a->IsRangeAttack(); }
const CharacterEffectData* CastEffectsOf(const BaseSkillCastAnimationData* a) {
  return a ? &a->castEffects : nullptr;
}
bool CastAtMapCenterOf(const BaseSkillCastAnimationData* a) { return a && a->CastAtMapCenter(); }

}  // namespace qelvar::data
