#pragma once
// The names the content files use for enumerated values and item kinds, as the
// content loader reads them. Anything else that lists them (the schema, a tool)
// takes them from here, so a new value is added in one place.

#include <cstdint>
#include <span>

#include "data/fwd.h"

namespace qelvar::data {

template <class E>
struct EnumName {
  const char* name;
  E value;
};
template <class E>
using EnumNames = std::span<const EnumName<E>>;

EnumNames<SkillUsageScope> SkillUsageScopeNames();
EnumNames<AttackScope> AttackScopeNames();
EnumNames<BuffScope> BuffScopeNames();
EnumNames<BuffType> BuffTypeNames();
EnumNames<StaminaUnit> StaminaUnitNames();
EnumNames<LootBoxRequirementType> LootBoxRequirementTypeNames();
EnumNames<AnimationDataType> AnimationDataTypeNames();

// The "kind" of an entry of the items section.
inline constexpr const char* kCharacterKind = "character";
inline constexpr const char* kEquipmentKind = "equipment";
std::span<const char* const> ItemKindNames();

// Levels are walked one by one; the loader bounds them so that a typo cannot make
// that walk endless.
inline constexpr int64_t kHighestContentLevel = 100000;

}  // namespace qelvar::data
