#pragma once
// The types of data, named for headers that only point at them.

#include <cstdint>

namespace qelvar::data {

class GameDatabase;
struct AnimationData;
struct AttackAnimationData;
struct Attributes;
struct BaseActorItem;
struct BaseAttackAnimationData;
struct BaseItem;
struct BaseSkill;
struct BaseSkillBuff;
struct BaseStage;
struct CalculationAttributes;
struct CharacterEffectData;
struct CharacterItem;
struct Currency;
struct EnvironmentData;
struct EquipmentItem;
struct FakePlayer;
struct Formation;
struct IapPackage;
struct ItemTier;
struct LootBox;
struct Skill;
struct SkillAttack;
struct SkillBuff;
struct SpecificItemEvolve;
struct Stage;
struct Stamina;

// With their underlying types, so that a value can be held without the definition.
enum class AnimationDataType : int32_t;
enum class AttackScope : int32_t;
enum class BuffScope : int32_t;
enum class BuffType : int32_t;
enum class LootBoxRequirementType : uint16_t;
enum class SkillUsageScope : int32_t;
enum class StaminaUnit : uint16_t;

}  // namespace qelvar::data
