#pragma once
// The client's copies of the signed-in player's records, one table per record
// kind, and the questions the screens ask of them. Each program makes one and
// hands it to whatever needs it; the game rules never read it.

#include <cstdint>
#include <set>
#include <string>

#include "data/attributes.h"
#include "player/player.h"
#include "player/player_auth.h"
#include "player/player_clear_stage.h"
#include "player/player_currency.h"
#include "player/player_formation.h"
#include "player/player_item.h"
#include "player/player_stamina.h"
#include "player/player_unlock_item.h"
#include "player/record_map.h"
#include "data/fwd.h"

namespace qelvar::player {

class PlayerCaches {
 public:
  // The database lives at least as long as the caches.
  explicit PlayerCaches(const data::GameDatabase& database) : database_(database) {}
  PlayerCaches(const PlayerCaches&) = delete;
  PlayerCaches& operator=(const PlayerCaches&) = delete;

  const data::GameDatabase& Database() const { return database_; }

  RecordMap<Player> players;
  RecordMap<PlayerAuth> auths;
  RecordMap<PlayerCurrency> currencies;
  RecordMap<PlayerStamina> staminas;
  RecordMap<PlayerFormation> formations;
  RecordMap<PlayerItem> items;
  RecordMap<PlayerUnlockItem> unlockItems;
  RecordMap<PlayerClearStage> clearStages;
  // The players the signed-in player has asked to be friends since signing in: no
  // back end lists the requests one has sent, and asking again is refused.
  std::set<std::string> friendRequestsSent;

  // The signed-in player; empty when nobody is.
  const std::string& CurrentPlayerId() const { return currentPlayerId_; }
  void SetCurrentPlayerId(const std::string& playerId) { currentPlayerId_ = playerId; }
  // None when nobody is signed in or the cache lacks the player.
  PlayerPtr CurrentPlayer() const;
  // None or a player without id signs out; otherwise caches the player and signs it in.
  void SetCurrentPlayer(const PlayerPtr& player);
  // Sign-out: the current player and every cached record but the clear records,
  // which are keyed by player.
  void ClearSignedIn();

  // The current player's records; none when not cached.
  PlayerCurrencyPtr Currency(const std::string& dataId) const;
  PlayerCurrencyPtr SoftCurrency() const;
  PlayerCurrencyPtr HardCurrency() const;
  bool HaveEnoughSoftCurrency(int32_t amount) const;
  bool HaveEnoughHardCurrency(int32_t amount) const;
  PlayerStaminaPtr Stamina(const std::string& dataId) const;
  PlayerStaminaPtr StageStamina() const;
  bool HaveEnoughStageStamina(int32_t amount) const;
  PlayerFormationPtr Formation(const std::string& dataId, int32_t position) const;
  PlayerUnlockItemPtr UnlockItem(const std::string& dataId) const;
  PlayerClearStagePtr ClearStage(const std::string& dataId) const;

  // A stage is open when it is open from the start or a stage that lists it in
  // its unlockStages has been won; false without a stage.
  bool IsStageUnlocked(const std::string& playerId, const data::BaseStage* stage) const;
  bool IsStageUnlocked(const data::BaseStage* stage) const;
  // Whether the player's record of the item is cached; false without an item.
  bool IsItemUnlocked(const std::string& playerId, const data::BaseItem* itemData) const;
  bool IsItemUnlocked(const data::BaseItem* itemData) const;

  // The item questions over the cached slots and items.
  bool CanSell(const PlayerItem& item) const;
  bool CanBeMaterial(const PlayerItem& item) const;
  PlayerItemPtr EquippedByItem(const PlayerItem& item) const;
  EquippedItemMap EquippedItems(const PlayerItem& item) const;
  data::CalculationAttributes EquipmentBonus(const PlayerItem& item) const;
  std::vector<PlayerFormationPtr> InTeamFormations(const PlayerItem& item) const;
  bool IsInTeamFormation(const PlayerItem& item, const std::string& formationName) const;
  bool ContainsFormationWithItemId(const std::string& itemId) const;

 private:
  const data::GameDatabase& database_;
  std::string currentPlayerId_;
};

}  // namespace qelvar::player
