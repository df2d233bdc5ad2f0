/*
 * Answers what an item is, what level it has, what it is worth and what it can become, from its
 * stored fields and its definition. Most answers start at ItemData, which finds the definition;
 * Tier then gives the tables, and Progress turns exp into the level that prices, attributes and
 * evolve checks read. Formation slots and other items come from the caller, so the wearing and
 * team queries keep no lists. The Create methods fill a new record and leave the source's fields
 * as they were. Level progress and evolve materials are cached in the record.
 */
#include "player/player_item.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "data/base_item.h"
#include "data/game_database.h"
#include "platform/core/log.h"
#include "util/pure/numeric.h"

namespace qelvar::player {
namespace {

// Content faults show up on every screen refresh: name each one once.
void WarnOnce(const std::string& text) {
  // Shared by all threads for the whole run, so a text is logged once per process, not once per
  // item.
  static std::mutex mutex;
  static std::unordered_set<std::string> said;
  {
    std::lock_guard lock(mutex);
    // The second value is false when the text was already in the set.
    if (!said.insert(text).second) return;
  }
  // Logged after the lock is released, so a slow log does not hold up other callers.
  platform::core::LogWarning(text);
}

int32_t NotNegative(int32_t value) {
  return value < 0 ? 0 : value;
}

}  // namespace

const RecordKind& PlayerItem::Kind() {
  static const FieldDescriptor fields[] = {
      Field<&PlayerItem::id>("id", "Id"),
      Field<&PlayerItem::playerId>("playerId", "PlayerId"),
      Field<&PlayerItem::dataId>("dataId", "DataId"),
      Field<&PlayerItem::amount>("amount", "Amount"),
      Field<&PlayerItem::exp>("exp", "Exp"),
      Field<&PlayerItem::equipItemId>("equipItemId", "EquipItemId"),
      Field<&PlayerItem::equipPosition>("equipPosition", "EquipPosition"),
  };
  static const RecordKind kind{"playerItem", fields};
  return kind;
}

// The database comes first and ownData_ is the fallback. A missing definition is reported only
// when there was a database and an id to look up.
const data::BaseItem* PlayerItem::ItemData() const {
  if (database_) {
    if (const data::BaseItem* found = database_->Items.Find(dataId)) return found;
  }
  // The id must still match: once dataId changes, as in CreateEvolveItem, the old definition no
  // longer applies.
  if (ownData_ && ownData_->Id() == dataId) return ownData_;
  if (database_ && !dataId.empty()) WarnOnce("Missing item data: " + dataId);
  return nullptr;
}

const data::BaseActorItem* PlayerItem::ActorItemData() const {
  return dynamic_cast<const data::BaseActorItem*>(ItemData());
}

const data::CharacterItem* PlayerItem::CharacterData() const {
  const data::BaseItem* item = ItemData();
  return item ? item->AsCharacter() : nullptr;
}

const data::EquipmentItem* PlayerItem::EquipmentData() const {
  const data::BaseItem* item = ItemData();
  return item ? item->AsEquipment() : nullptr;
}

const data::ItemTier* PlayerItem::Tier() const {
  const data::BaseActorItem* actor = ActorItemData();
  if (!actor) return nullptr;
  if (!actor->itemTier) WarnOnce("Item '" + actor->Id() + "' has no item tier");
  return actor->itemTier;
}

std::string PlayerItem::Icon() const {
  const data::BaseItem* item = ItemData();
  return item ? item->icon : std::string();
}

const data::SpecificItemEvolve* PlayerItem::SpecificEvolveInfo() const {
  const data::BaseActorItem* actor = ActorItemData();
  return actor ? &actor->GetSpecificItemEvolve() : nullptr;
}

const data::BaseItem* PlayerItem::EvolveItem() const {
  const data::SpecificItemEvolve* info = SpecificEvolveInfo();
  return info ? info->GetEvolveItem() : nullptr;
}

// Tier and MaxLevel do not depend on the level, so they can feed its computation without
// recursion.
const data::LevelProgress& PlayerItem::Progress() const {
  const data::ItemTier* tier = Tier();
  return levelCache_.Get(exp, tier ? &tier->expTable : nullptr, MaxLevel());
}

int32_t PlayerItem::Level() const {
  return Progress().level;
}

int32_t PlayerItem::MaxLevel() const {
  const data::ItemTier* tier = Tier();
  // Without a tier, or with a highest level below 1, there is only level 1.
  return tier ? std::max(1, tier->maxLevel) : 1;
}

int32_t PlayerItem::CollectExp() const {
  return Progress().collectExp;
}

// Reads the tier's exp table at the current level; 0 without a tier.
int32_t PlayerItem::NextExp() const {
  const data::ItemTier* tier = Tier();
  return tier ? tier->expTable.Calculate(Level(), tier->maxLevel) : 0;
}

// A fixed price wins and is returned before the tier is read, so an item without a tier can still
// have one. LevelUpPrice and RewardExp follow the same order.
int32_t PlayerItem::SellPrice() const {
  const data::BaseActorItem* actor = ActorItemData();
  if (!actor) return 0;
  if (actor->useFixSellPrice) return NotNegative(actor->fixSellPrice);
  const data::ItemTier* tier = Tier();
  return tier ? NotNegative(tier->sellPriceTable.Calculate(Level(), tier->maxLevel)) : 0;
}

int32_t PlayerItem::LevelUpPrice() const {
  const data::BaseActorItem* actor = ActorItemData();
  if (!actor) return 0;
  if (actor->useFixLevelUpPrice) return NotNegative(actor->fixLevelUpPrice);
  const data::ItemTier* tier = Tier();
  return tier ? NotNegative(tier->levelUpPriceTable.Calculate(Level(), tier->maxLevel)) : 0;
}

int32_t PlayerItem::RewardExp() const {
  const data::BaseActorItem* actor = ActorItemData();
  if (!actor) return 0;
  if (actor->useFixRewardExp) return NotNegative(actor->fixRewardExp);
  const data::ItemTier* tier = Tier();
  return tier ? NotNegative(tier->rewardExpTable.Calculate(Level(), tier->maxLevel)) : 0;
}

int32_t PlayerItem::EvolvePrice() const {
  const data::ItemTier* tier = Tier();
  return tier ? NotNegative(tier->evolvePrice) : 0;
}

bool PlayerItem::CanLevelUp() const {
  const data::BaseItem* item = ItemData();
  return item && (item->IsCharacter() || item->IsEquipment()) && Level() < MaxLevel();
}

bool PlayerItem::CanEvolve() const {
  const data::BaseItem* target = EvolveItem();
  // Only an item at its highest level evolves. Without a tier that level is 1.
  if (!target || Level() < MaxLevel()) return false;
  // The evolved record is found through the database, so the target must be in it.
  if (!database_ || !database_->Items.Find(target->Id())) {
    WarnOnce("Evolve item '" + target->Id() + "' of '" + dataId + "' is not in the game database");
    return false;
  }
  return true;
}

bool PlayerItem::IsFree(std::span<const PlayerFormationPtr> slots, const PlayerItemPtr& wearer) const {
  return !PlayerFormation::ContainsDataWithItemId(slots, id) && !wearer;
}

// Free means that no slot holds this id and no wearer is found in items. An equipItemId that names
// nobody in items does not block the sale.
bool PlayerItem::CanSell(std::span<const PlayerFormationPtr> slots,
                         std::span<const PlayerItemPtr> items) const {
  return IsFree(slots, EquippedByItem(items));
}

bool PlayerItem::CanBeMaterial(std::span<const PlayerFormationPtr> slots,
                               std::span<const PlayerItemPtr> items) const {
  return CanSell(slots, items);
}

bool PlayerItem::CanBeEquipped() const {
  return EquipmentData() != nullptr;
}

PlayerItemPtr PlayerItem::EquippedByItem(std::span<const PlayerItemPtr> items) const {
  // For anything but equipment the field is ignored, so such an item has no wearer.
  if (equipItemId.empty() || !EquipmentData()) return nullptr;
  for (const PlayerItemPtr& item : items) {
    if (item && item->id == equipItemId) return item;
  }
  return nullptr;
}

EquippedItemMap PlayerItem::EquippedItems(std::span<const PlayerItemPtr> items) const {
  EquippedItemMap worn;
  if (id.empty() || !CharacterData()) return worn;
  for (const PlayerItemPtr& item : items) {
    // Matches on the owner as well as the character id, so a list holding several players' items
    // is fine.
    if (!item || item->playerId != playerId || item->equipItemId != id) continue;
    if (item->equipPosition.empty() || item->amount <= 0 || !item->EquipmentData()) continue;
    // One item per position: if two claim the same one, the later in the list replaces the
    // earlier, and EquipmentBonus counts only that one.
    worn[item->equipPosition] = item;
  }
  return worn;
}

data::CalculationAttributes PlayerItem::EquipmentBonus(std::span<const PlayerItemPtr> items) const {
  data::CalculationAttributes bonus;
  for (const auto& [position, equipment] : EquippedItems(items)) {
    // Each worn record counts once, whatever its amount.
    if (auto attributes = equipment->Attributes()) bonus = bonus + *attributes;
  }
  return bonus;
}

std::optional<data::CalculationAttributes> PlayerItem::Attributes() const {
  const data::BaseItem* item = ItemData();
  if (!item) return std::nullopt;
  if (const data::CharacterItem* character = item->AsCharacter()) {
    data::CalculationAttributes result =
        data::CalculationAttributes{} +
        character->attributes.CreateCalculationAttributes(Level(), MaxLevel());
    // Only characters get the database's base attributes; equipment adds its own extraAttributes
    // below instead.
    if (database_) result = result + database_->characterBaseAttributes;
    return result;
  }
  if (const data::EquipmentItem* equipment = item->AsEquipment()) {
    return data::CalculationAttributes{} +
           equipment->attributes.CreateCalculationAttributes(Level(), MaxLevel()) +
           equipment->extraAttributes;
  }
  return std::nullopt;
}

std::vector<PlayerFormationPtr> PlayerItem::InTeamFormations(
    std::span<const PlayerFormationPtr> slots) const {
  std::vector<PlayerFormationPtr> found;
  if (id.empty() || !CharacterData()) return found;
  for (const PlayerFormationPtr& slot : slots) {
    if (slot && slot->playerId == playerId && slot->itemId == id) found.push_back(slot);
  }
  return found;
}

bool PlayerItem::IsInTeamFormation(const std::string& formationName,
                                   std::span<const PlayerFormationPtr> slots) const {
  const std::vector<PlayerFormationPtr> standing = InTeamFormations(slots);
  return std::any_of(standing.begin(), standing.end(),
                     [&](const PlayerFormationPtr& slot) { return slot->dataId == formationName; });
}

// The returned reference points into the cache, so a later call that computes again changes what
// it refers to.
const EvolveMaterialMap& PlayerItem::EvolveMaterials() const {
  const data::BaseItem* source = ItemData();
  // The id is compared too, because two unknown ids both give a null source. An empty map is a
  // valid cached result, which the optional tells apart from "not computed yet".
  if (evolveMaterials_ && evolveMaterialsSource_ == source && evolveMaterialsDataId_ == dataId) {
    return *evolveMaterials_;
  }
  EvolveMaterialMap materials;
  // An evolve item exists only if SpecificEvolveInfo is not null, so the loop can use it
  // unchecked.
  if (EvolveItem()) {
    for (const data::ItemAmount& entry : SpecificEvolveInfo()->requiredMaterials) {
      if (!entry.item || entry.item->Id().empty()) {
        WarnOnce("Evolve materials of '" + dataId + "' list an absent item");
        continue;
      }
      // A count of 0 or less asks for nothing; it must not lower another entry.
      if (entry.amount <= 0) continue;
      // A new entry starts at 0 and repeated items add up: 2 and 3 of the same material make 5.
      int32_t& total = materials[entry.item->Id()];
      total = util::SaturatingAdd(total, entry.amount);
    }
  }
  evolveMaterials_ = std::move(materials);
  evolveMaterialsSource_ = source;
  evolveMaterialsDataId_ = dataId;
  return *evolveMaterials_;
}

PlayerItemPtr PlayerItem::Clone() const {
  // The fields and where the definition comes from; the computed values start afresh.
  auto copy = std::make_shared<PlayerItem>(database_);
  CopyFields(Kind(), this, copy.get());
  // ownData_ is not among the fields of Kind, so CopyFields does not carry it over.
  copy->ownData_ = ownData_;
  return copy;
}

PlayerItemPtr PlayerItem::CreateLevelUpItem(int32_t increaseExp) const {
  PlayerItemPtr raised = Clone();
  // Exp only grows here, and stops at the top of the range instead of wrapping.
  if (increaseExp > 0) raised->exp = util::SaturatingAdd(exp, increaseExp);
  return raised;
}

// The copy keeps its id, owner and amount; only dataId, and exp if the database says so, change.
PlayerItemPtr PlayerItem::CreateEvolveItem() const {
  PlayerItemPtr evolved = Clone();
  // Looked up on this record, before the copy's dataId is changed.
  const data::BaseItem* target = EvolveItem();
  if (!target) return evolved;  // nothing to become: the exp is kept too
  evolved->dataId = target->Id();
  if (database_ && database_->resetItemLevelAfterEvolve) evolved->exp = 0;
  return evolved;
}

PlayerItemPtr PlayerItem::CreateActorItemWithLevel(const data::GameDatabase* database,
                                                   const data::BaseActorItem& itemData, int32_t level) {
  auto item = std::make_shared<PlayerItem>(database);
  item->dataId = itemData.Id();
  // Only the pointer is kept, so itemData must outlive this record and its clones.
  item->ownData_ = &itemData;
  if (const data::ItemTier* tier = itemData.itemTier) {
    // Stores exp, not a level: Level works it out again from the same table. A negative sum
    // becomes 0.
    item->exp = NotNegative(data::SumExp(tier->expTable, 2, level, tier->maxLevel));
  } else {
    WarnOnce("Item '" + itemData.Id() + "' has no item tier");
  }
  return item;
}

// With exp left at 0 and no owner, the record serves for display only; itemData must outlive it
// here too.
PlayerItemPtr PlayerItem::CreatePreviewItem(const data::GameDatabase* database, const data::BaseItem& itemData) {
  auto item = std::make_shared<PlayerItem>(database);
  item->id = itemData.Id();
  item->dataId = itemData.Id();
  item->ownData_ = &itemData;
  return item;
}

}  // namespace qelvar::player
