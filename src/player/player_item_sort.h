#pragma once
// Orders of item lists for the screens: items in use (in a formation slot or worn)
// before free ones (as the caches tell), and within each group the greater key first.

#include <vector>

#include "player/player_item.h"
#include "player/player_caches.h"

namespace qelvar::player {

class PlayerItemSort {
 public:
  static void SortLevel(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches);
  static void SortSellPrice(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches);
  static void SortRewardExp(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches);
  // The attribute orders are meant for characters and equipment; anything else
  // has the smallest key.
  static void SortHp(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches);
  static void SortPAtk(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches);
  static void SortPDef(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches);
  static void SortMAtk(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches);
  static void SortMDef(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches);
  static void SortSpd(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches);
  static void SortEva(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches);
  static void SortAcc(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches);
};

}  // namespace qelvar::player
