#pragma once
// Item definitions: every item is a character or an equipment, both actor items
// with levels and attribute curves.

#include <cstdint>
#include <string>
#include <vector>

#include "data/attributes.h"
#include "data/fwd.h"
#include "data/item_tier.h"
#include "data/named_definition.h"

namespace qelvar::data {

struct ItemAmount {
  const BaseItem* item = nullptr;
  int32_t amount = 0;

  // The item's id, or empty without an item.
  const std::string& Id() const;
  // Empty when the entry is not valid (no item, empty id, amount 0 or less).
  std::string ToJson() const;
};

// One possible stage reward; randomRate is the chance in 0..1 that it drops.
struct ItemDrop : ItemAmount {
  float randomRate = 0;
  std::string ToJson() const;
};

struct SpecificItemEvolve {
  virtual ~SpecificItemEvolve() = default;
  std::vector<ItemAmount> requiredMaterials;
  virtual const BaseItem* GetEvolveItem() const = 0;
  std::string ToJson() const;
};

template <class T>
struct TypedItemEvolve : SpecificItemEvolve {
  const T* evolveItem = nullptr;  // the item this one becomes
  const BaseItem* GetEvolveItem() const override;
  static TypedItemEvolve Create() { return {}; }
  TypedItemEvolve Clone() const {
    TypedItemEvolve copy = Create();
    copy.requiredMaterials.reserve(requiredMaterials.size());
    for (const ItemAmount& m : requiredMaterials) copy.requiredMaterials.push_back(ItemAmount{m.item, m.amount});
    copy.evolveItem = evolveItem;
    return copy;
  }
};
using CharacterItemEvolve = TypedItemEvolve<CharacterItem>;
using EquipmentItemEvolve = TypedItemEvolve<EquipmentItem>;

struct BaseItem : BaseGameData {
  AssetId icon;
  std::string category;  // free name the item list filter matches
  const ItemTier* itemTier = nullptr;
  int32_t maxStack = 1;
  std::string type;  // kind name; the class name when empty

  // The kind name; computed without writing into the definition.
  std::string Type() const { return type.empty() ? ClassName() : type; }
  virtual int32_t MaxStack() const { return maxStack; }
  virtual const char* ClassName() const = 0;
  virtual std::string ToJson() const = 0;

  bool IsCharacter() const { return AsCharacter() != nullptr; }
  bool IsEquipment() const { return AsEquipment() != nullptr; }
  virtual const CharacterItem* AsCharacter() const { return nullptr; }
  virtual const EquipmentItem* AsEquipment() const { return nullptr; }
};

// Characters and equipment: the items that have levels and attributes.
struct BaseActorItem : BaseItem {
  bool useFixSellPrice = false;
  int32_t fixSellPrice = 0;
  bool useFixLevelUpPrice = false;
  int32_t fixLevelUpPrice = 0;
  bool useFixRewardExp = false;
  int32_t fixRewardExp = 0;
  Attributes attributes;

  int32_t MaxStack() const override { return 1; }
  virtual const SpecificItemEvolve& GetSpecificItemEvolve() const = 0;

 protected:
  std::string ActorJsonKeys() const;  // the keys every actor item writes
};

struct CharacterItem : BaseActorItem {
  std::vector<const BaseAttackAnimationData*> attackAnimations;  // normal attacks
  std::vector<const BaseSkill*> skills;
  AssetId model;  // what is placed in battle
  CharacterItemEvolve evolveInfo;

  const char* ClassName() const override { return "CharacterItem"; }
  const SpecificItemEvolve& GetSpecificItemEvolve() const override { return evolveInfo; }
  const CharacterItem* AsCharacter() const override { return this; }
  std::string ToJson() const override;
};

struct EquipmentItem : BaseActorItem {
  CalculationAttributes extraAttributes;  // bonuses for the wearer on top of the curves
  std::vector<std::string> equippablePositions;
  EquipmentItemEvolve evolveInfo;

  const char* ClassName() const override { return "EquipmentItem"; }
  const SpecificItemEvolve& GetSpecificItemEvolve() const override { return evolveInfo; }
  const EquipmentItem* AsEquipment() const override { return this; }
  std::string ToJson() const override;
};

template <class T>
const BaseItem* TypedItemEvolve<T>::GetEvolveItem() const {
  return evolveItem;
}

// Typed forms of the amount and drop records; no definition uses them yet.
using CharacterItemAmount = ItemAmount;
using EquipmentItemAmount = ItemAmount;
using CharacterItemDrop = ItemDrop;
using EquipmentItemDrop = ItemDrop;

// Declared with the definitions; no rule reads them.
struct GenericItemEvolve {
  int32_t price = 0;
  float expRate = 1;
  float sellPriceRate = 1;
  float levelUpPriceRate = 1;
  float rewardExpRate = 1;
};

struct CreateEvolveItemData {
  std::string title;
  std::string description;
  AssetId icon;
  const ItemTier* itemTier = nullptr;
  float attributesRate = 0;
};

}  // namespace qelvar::data
