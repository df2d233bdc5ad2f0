#include "player/player_item_sort.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qelvar::player {
namespace {

struct SortEntry {
  PlayerItemPtr item;
  bool inUse = false;
  double key = 0;
};

// Greater first; a key that is not a number is below every number and equal to
// another such key, which keeps the order strict and weak.
bool KeyBefore(double a, double b) {
  const bool aNan = std::isnan(a);
  const bool bNan = std::isnan(b);
  if (aNan || bNan) return !aNan && bNan;
  return a > b;
}

bool EntryBefore(const SortEntry& a, const SortEntry& b) {
  if (!a.item || !b.item) return !a.item && b.item;  // absent entries lead
  if (a.inUse != b.inUse) return a.inUse;
  return KeyBefore(a.key, b.key);
}

// The caches do not change while a list is sorted, so each item is asked once
// about its key and whether it is in use.
template <class Key>
void SortBy(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches, Key key) {
  std::vector<SortEntry> entries;
  entries.reserve(items.size());
  for (PlayerItemPtr& item : items) {
    SortEntry entry;
    if (item) {
      entry.inUse = !caches.CanSell(*item);
      entry.key = key(*item);
    }
    entry.item = std::move(item);
    entries.push_back(std::move(entry));
  }
  // Stable, so that equal entries keep the list's order on every run.
  std::stable_sort(entries.begin(), entries.end(), EntryBefore);
  for (size_t i = 0; i < entries.size(); ++i) items[i] = std::move(entries[i].item);
}

template <class Field>
void SortByAttribute(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches, Field field) {
  SortBy(items, caches, [field](const PlayerItem& item) {
    const auto attributes = item.Attributes();
    return attributes ? static_cast<double>((*attributes).*field) : std::numeric_limits<double>::quiet_NaN();
  });
}

}  // namespace

void PlayerItemSort::SortLevel(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches) {
  SortBy(items, caches, [](const PlayerItem& item) { return static_cast<double>(item.Level()); });
}

void PlayerItemSort::SortSellPrice(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches) {
  SortBy(items, caches, [](const PlayerItem& item) { return static_cast<double>(item.SellPrice()); });
}

void PlayerItemSort::SortRewardExp(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches) {
  SortBy(items, caches, [](const PlayerItem& item) { return static_cast<double>(item.RewardExp()); });
}

void PlayerItemSort::SortHp(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches) {
  SortByAttribute(items, caches, &data::CalculationAttributes::hp);
}
void PlayerItemSort::SortPAtk(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches) {
  SortByAttribute(items, caches, &data::CalculationAttributes::pAtk);
}
void PlayerItemSort::SortPDef(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches) {
  SortByAttribute(items, caches, &data::CalculationAttributes::pDef);
}
void PlayerItemSort::SortMAtk(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches) {
  SortByAttribute(items, caches, &data::CalculationAttributes::mAtk);
}
void PlayerItemSort::SortMDef(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches) {
  SortByAttribute(items, caches, &data::CalculationAttributes::mDef);
}
void PlayerItemSort::SortSpd(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches) {
  SortByAttribute(items, caches, &data::CalculationAttributes::spd);
}
void PlayerItemSort::SortEva(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches) {
  SortByAttribute(items, caches, &data::CalculationAttributes::eva);
}
void PlayerItemSort::SortAcc(std::vector<PlayerItemPtr>& items, const PlayerCaches& caches) {
  SortByAttribute(items, caches, &data::CalculationAttributes::acc);
}

}  // namespace qelvar::player
