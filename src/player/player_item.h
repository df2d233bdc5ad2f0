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
#include "player/game_data_record.h"
#include "player/player_formation.h"
#include "player/record_kind.h"
#include "data/fwd.h"

namespace qelvar::player {

class PlayerItem;
using PlayerItemPtr = std::shared_ptr<PlayerItem>;
// Equip position to the equipment worn there.
using EquippedItemMap = std::map<std::string, PlayerItemPtr>;
// Material item id to the amount one evolve needs.
using EvolveMaterialMap = std::map<std::string, int32_t>;

class PlayerItem : public GameDataRecord, public data::ILevel {
 public:
  explicit PlayerItem(const data::GameDatabase* database) : GameDataRecord(database) {}

  std::string id;
  std::string playerId;
  std::string dataId;  // the item definition
  int32_t amount = 1;
  int32_t exp = 0;
  std::string equipItemId;    // equipment: the character wearing it; empty when not worn
  std::string equipPosition;  // equipment: the slot it is worn in

  static const RecordKind& Kind();
  std::string Id() const { return id; }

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
  // Free: in none of the given formation slots and worn by none of the given
  // items (the client passes its caches, the rules what the store holds).
  bool CanSell(std::span<const PlayerFormationPtr> slots, std::span<const PlayerItemPtr> items) const;
  bool CanBeMaterial(std::span<const PlayerFormationPtr> slots, std::span<const PlayerItemPtr> items) const;
  bool CanBeEquipped() const;

  // The character wearing this equipment among the items; none when not worn.
  PlayerItemPtr EquippedByItem(std::span<const PlayerItemPtr> items) const;
  EquippedItemMap EquippedItems(std::span<const PlayerItemPtr> items) const;
  data::CalculationAttributes EquipmentBonus(std::span<const PlayerItemPtr> items) const;
  // The item's own attributes at its level, without the equipment bonus; none
  // for anything but characters and equipment.
  std::optional<data::CalculationAttributes> Attributes() const;
  std::vector<PlayerFormationPtr> InTeamFormations(std::span<const PlayerFormationPtr> slots) const;
  bool IsInTeamFormation(const std::string& formationName, std::span<const PlayerFormationPtr> slots) const;
  const EvolveMaterialMap& EvolveMaterials() const;

  PlayerItemPtr Clone() const;
  PlayerItemPtr CreateLevelUpItem(int32_t increaseExp) const;
  PlayerItemPtr CreateEvolveItem() const;
  // A transient record of an actor item at a level (stage foes); its id is the
  // caller's to set. It keeps its definition, which need not be in the database.
  static PlayerItemPtr CreateActorItemWithLevel(const data::GameDatabase* database,
                                                const data::BaseActorItem& itemData, int32_t level);
  // A record that only shows a definition (reward previews): id and dataId are
  // the item's id, amount 1. It keeps its definition too.
  static PlayerItemPtr CreatePreviewItem(const data::GameDatabase* database, const data::BaseItem& itemData);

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
