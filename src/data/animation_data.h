#pragma once
// Animation records of attacks and skill casts. Engine references (clips, hit
// carrier and effect templates) are asset ids.

#include <cstdint>
#include <string>

#include "data/named_definition.h"

namespace qelvar::data {

enum class AnimationDataType : int32_t { ChangeAnimationByState = 0, ChangeAnimationByClip = 1 };

struct AnimationData : NamedDefinition {
  AnimationDataType type = AnimationDataType::ChangeAnimationByState;
  int32_t animationActionState = 0;  // value given to the character's state machine
  float animationDuration = 0;       // seconds
  AssetId animationClip;
  float animationClipLength = 0;  // seconds; the clip's own length

  float AnimationDuration() const;
};

// Effects shown on a character: either may be absent.
struct CharacterEffectData {
  AssetId bodyEffect;
  AssetId floorEffect;
  CharacterEffectData Clone() const { return *this; }
};

struct BaseAttackAnimationData : AnimationData {
  float hitDuration = 0;      // seconds from the start to the hit
  float hitDurationRate = 0;  // the hit moment as a fraction of the animation
  AssetId damage;             // hit carrier template

  // Derives the rate from an authored hit time; the rate never exceeds 1.
  void SetHitDurationRate();
  virtual bool IsRangeAttack() const { return false; }
};

struct AttackAnimationData : BaseAttackAnimationData {
  bool isRangeAttack = false;  // the attacker stays in place
  bool IsRangeAttack() const override { return isRangeAttack; }
};

struct BaseSkillCastAnimationData : AnimationData {
  CharacterEffectData castEffects;
  virtual bool CastAtMapCenter() const { return false; }
};

struct SkillCastAnimationData : BaseSkillCastAnimationData {
  bool castAtMapCenter = false;
  bool CastAtMapCenter() const override { return castAtMapCenter; }
};

// Read helpers that accept an absent animation.
int32_t ActionStateOf(const AnimationData* a);
float AnimationDurationOf(const AnimationData* a);
const AssetId& ClipOf(const AnimationData* a);
float HitDurationOf(const BaseAttackAnimationData* a);
const AssetId& DamageTemplateOf(const BaseAttackAnimationData* a);
bool IsRangeAttackOf(const BaseAttackAnimationData* a);
const CharacterEffectData* CastEffectsOf(const BaseSkillCastAnimationData* a);
bool CastAtMapCenterOf(const BaseSkillCastAnimationData* a);

}  // namespace qelvar::data
