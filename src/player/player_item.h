#pragma once
// One owned stack of an item (a character or a piece of equipment) and everything
// the screens, the battle and the game rules ask about it.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/attributes.h"
#include "data/level.h"
#include "player/base_player_data.h"
#include "player/player_formation.h"
#include "player/record_cache.h"

namespace qelvar::data {
struct BaseItem;
struct BaseActorItem;
struct CharacterItem;
struct EquipmentItem;
struct ItemTier;
struct SpecificItemEvolve;
}  // namespace qelvar::data

namespace qelvar::player {

class IPlayerItem {
 public:
  virtual ~IPlayerItem() = default;
  virtual std::string Id() const = 0;
  virtual void SetId(const std::string& value) = 0;
  virtual std::string PlayerId() const = 0;
  virtual void SetPlayerId(const std::string& value) = 0;
  virtual std::string DataId() const = 0;
  virtual void SetDataId(const std::string& value) = 0;
  virtual int32_t Amount() const = 0;
  virtual void SetAmount(int32_t value) = 0;
  virtual int32_t Exp() const = 0;
  virtual void SetExp(int32_t value) = 0;
  virtual std::string EquipItemId() const = 0;
  virtual void SetEquipItemId(const std::string& value) = 0;
  virtual std::string EquipPosition() const = 0;
  virtual void SetEquipPosition(const std::string& value) = 0;
};

class PlayerItem;
using PlayerItemPtr = std::shared_ptr<PlayerItem>;
// Equip position to the equipment worn there.
using EquippedItemMap = std::map<std::string, PlayerItemPtr>;
// Material item id to the amount one evolve needs.
using EvolveMaterialMap = std::map<std::string, int32_t>;

class PlayerItem : public BasePlayerData,
                   public RecordCache<PlayerItem>,
                   public data::ILevel,
                   public IPlayerItem {
 public:
  std::string id;
  std::string playerId;
  std::string dataId;  // the item definition
  int32_t amount = 1;
  int32_t exp = 0;
  std::string equipItemId;    // equipment: the character wearing it; empty when not worn
  std::string equipPosition;  // equipment: the slot it is worn in

  // Definitions; none without a database or for an unknown dataId.
  const data::BaseItem* ItemData() const;
  const data::BaseActorItem* ActorItemData() const;
  const data::CharacterItem* CharacterData() const;
  const data::EquipmentItem* EquipmentData() const;
  const data::ItemTier* Tier() const;
  std::string Icon() const;  // empty when none
  const data::SpecificItemEvolve* SpecificEvolveInfo() const;
  const data::BaseItem* EvolveItem() const;

  // ILevel, by the tier's exp table; level 1 without a tier.
  int32_t Level() const override;
  int32_t MaxLevel() const override;
  int32_t CollectExp() const override;
  int32_t NextExp() const override;
  bool IsReachMaxLevel() const { return Level() >= MaxLevel(); }
  // How often the level was worked out; it is kept until exp or the definition changes.
  int LevelComputations() const { return levelCache_.computations(); }

  // Soft currency and exp the item is worth at its level; never negative.
  int32_t SellPrice() const;     // per unit sold
  int32_t LevelUpPrice() const;  // per material unit fed to it
  int32_t RewardExp() const;     // per unit fed as material
  int32_t EvolvePrice() const;

  bool CanLevelUp() const;
  bool CanEvolve() const;
  // Free: in no formation slot and worn by nobody. These forms read the caches;
  // the others look in the given slots and items (as the game rules do).
  bool CanSell() const;
  bool CanSell(std::span<const PlayerFormationPtr> slots, std::span<const PlayerItemPtr> items) const;
  bool CanBeMaterial() const;
  bool CanBeMaterial(std::span<const PlayerFormationPtr> slots, std::span<const PlayerItemPtr> items) const;
  bool CanBeEquipped() const;

  // The character wearing this equipment; none when not worn or not cached.
  PlayerItemPtr EquippedByItem() const;
  PlayerItemPtr EquippedByItem(std::span<const PlayerItemPtr> items) const;
  EquippedItemMap EquippedItems() const;
  EquippedItemMap EquippedItems(std::span<const PlayerItemPtr> items) const;
  data::CalculationAttributes EquipmentBonus() const;
  data::CalculationAttributes EquipmentBonus(std::span<const PlayerItemPtr> items) const;
  // The item's own attributes at its level, without the equipment bonus; none
  // for anything but characters and equipment.
  std::optional<data::CalculationAttributes> Attributes() const;
  std::vector<PlayerFormationPtr> InTeamFormations() const;
  std::vector<PlayerFormationPtr> InTeamFormations(std::span<const PlayerFormationPtr> slots) const;
  bool IsInTeamFormation(const std::string& formationName) const;
  bool IsInTeamFormation(const std::string& formationName, std::span<const PlayerFormationPtr> slots) const;
  const EvolveMaterialMap& EvolveMaterials() const;

  PlayerItemPtr Clone() const;
  static void CloneTo(const IPlayerItem& from, IPlayerItem& to);
  PlayerItemPtr CreateLevelUpItem(int32_t increaseExp) const;
  PlayerItemPtr CreateEvolveItem() const;
  // A transient record of an actor item at a level (stage foes); its id is the
  // caller's to set. It keeps its definition, which need not be in the database.
  static PlayerItemPtr CreateActorItemWithLevel(const data::BaseActorItem& itemData, int32_t level);
  // A record that only shows a definition (reward previews): id and dataId are
  // the item's id, amount 1. It keeps its definition too.
  static PlayerItemPtr CreatePreviewItem(const data::BaseItem& itemData);

  std::string Id() const override { return id; }
  void SetId(const std::string& value) override { id = value; }
  std::string PlayerId() const override { return playerId; }
  void SetPlayerId(const std::string& value) override { playerId = value; }
  std::string DataId() const override { return dataId; }
  void SetDataId(const std::string& value) override { dataId = value; }
  int32_t Amount() const override { return amount; }
  void SetAmount(int32_t value) override { amount = value; }
  int32_t Exp() const override { return exp; }
  void SetExp(int32_t value) override { exp = value; }
  std::string EquipItemId() const override { return equipItemId; }
  void SetEquipItemId(const std::string& value) override { equipItemId = value; }
  std::string EquipPosition() const override { return equipPosition; }
  void SetEquipPosition(const std::string& value) override { equipPosition = value; }

 private:
  const data::LevelProgress& Progress() const;
  bool IsFree(std::span<const PlayerFormationPtr> slots, const PlayerItemPtr& wearer) const;

  // Used when the database has no item of dataId (foes met only in waves).
  const data::BaseItem* ownData_ = nullptr;
  data::LevelCache levelCache_;
  // Kept with the definition they came from, so a new dataId computes them again.
  mutable std::optional<EvolveMaterialMap> evolveMaterials_;
  mutable const data::BaseItem* evolveMaterialsSource_ = nullptr;
  mutable std::string evolveMaterialsDataId_;
};

}  // namespace qelvar::player
