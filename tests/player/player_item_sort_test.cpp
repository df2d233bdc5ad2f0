/*
 * Checks the item sort orders that the client lists use. Each test puts items into the fixture's
 * caches, sorts a vector in place and compares the resulting ids, so both the sort key and the
 * order of ties are pinned down. The sorts take the caches as well as the items, because whether
 * an item is in use depends on formation slots and on wearers found there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "player/player_item_sort.h"
#include "player_fixture.h"

namespace qelvar::player {
namespace {

using testing::PlayerFixture;

// Exp totals of the fixture's tier at each level.
constexpr int32_t kLevelExp[] = {0, 0, 100, 275, 525, 850};

class PlayerSort : public PlayerFixture {
 protected:
  // The level indexes kLevelExp directly, so it must be 1 to 5; entry 0 only keeps index and level
  // equal. Level 4 gives 100 + 175 + 250 = 525 exp.
  PlayerItemPtr At(const data::BaseItem& definition, const std::string& id, int32_t level) {
    return Own(definition, id, kLevelExp[level]);
  }
  static std::vector<std::string> Ids(const std::vector<PlayerItemPtr>& items) {
    std::vector<std::string> ids;
    for (const PlayerItemPtr& item : items) ids.push_back(item ? item->id : "(absent)");
    return ids;
  }
};

TEST_F(PlayerSort, InUseFirstThenGreaterLevelWithTiesKeepingTheirOrder) {
  PlayerItemPtr free30 = At(hero, "free 5 a", 5);
  PlayerItemPtr team1 = At(hero, "team 1", 1);
  PlayerItemPtr free2 = At(hero, "free 2", 2);
  PlayerItemPtr team3 = At(hero, "team 3", 3);
  PlayerItemPtr tie = At(hero, "free 5 b", 5);
  PlayerItemPtr worn4 = Wear(sword, "worn 4", *free2, "HAND");
  // Wear leaves exp at 0. Level 4 puts the sword above both team heroes, which shows that worn
  // items and formation members form one group ordered by level.
  worn4->exp = kLevelExp[4];
  Place("p1", "STAGE_FORMATION_A", 0, "team 1");
  // Another player's formation counts as use too, so this level 3 hero sorts ahead of the free
  // level 5 ones.
  Place("p2", "STAGE_FORMATION_B", 0, "team 3");

  std::vector<PlayerItemPtr> items{free30, team1, nullptr, free2, team3, tie, worn4};
  PlayerItemSort::SortLevel(items, caches);
  EXPECT_EQ(Ids(items), (std::vector<std::string>{"(absent)", "worn 4", "team 3", "team 1", "free 5 a",
                                                  "free 5 b", "free 2"}));
}

TEST_F(PlayerSort, WearerMissingFromTheCacheCountsAsFree) {
  PlayerItemPtr worn3 = Own(sword, "worn 3", kLevelExp[3]);
  worn3->equipItemId = "c1";
  worn3->equipPosition = "HAND";
  PlayerItemPtr worn7 = Own(sword, "worn 5", kLevelExp[5]);
  worn7->equipItemId = "c1";
  worn7->equipPosition = "OFF_HAND";
  PlayerItemPtr free = Own(sword, "free 4", kLevelExp[4]);
  PlayerItemPtr orphan = Own(sword, "orphan 1");
  orphan->equipItemId = "gone";
  orphan->equipPosition = "HAND";
  // The wearer is cached only now, after the swords that name it. That is early enough, since the
  // wearer is looked up by id when the list is sorted.
  Own(hero, "c1");

  std::vector<PlayerItemPtr> items{orphan, free, worn3, worn7};
  PlayerItemSort::SortLevel(items, caches);
  EXPECT_EQ(Ids(items), (std::vector<std::string>{"worn 5", "worn 3", "free 4", "orphan 1"}));
}

TEST_F(PlayerSort, PriceAndRewardExpOrdersReadTheirKeys) {
  sword.useFixSellPrice = true;
  sword.fixSellPrice = 1000;
  std::vector<PlayerItemPtr> items{At(hero, "hero 1", 1), At(hero, "hero 4", 4), At(sword, "sword 1", 1)};
  PlayerItemSort::SortSellPrice(items, caches);
  EXPECT_EQ(Ids(items), (std::vector<std::string>{"sword 1", "hero 4", "hero 1"}));
  // Sorts the list left by the previous call. At level 4 the hero is worth 120 exp, while the
  // sword and the level 1 hero tie at 30, so the sword stays ahead only because ties keep their
  // order.
  PlayerItemSort::SortRewardExp(items, caches);
  EXPECT_EQ(Ids(items), (std::vector<std::string>{"hero 4", "sword 1", "hero 1"}));
}

TEST_F(PlayerSort, AttributeOrdersPutNoAttributesAndNotANumberLast) {
  PlayerItemPtr weak = At(hero, "hero hp 100", 1);
  PlayerItemPtr strong = At(hero, "hero hp 500", 5);
  PlayerItemPtr unknown = Own(hero, "unknown");
  // With no definition behind the id the item has no attributes at all, which is a different case
  // from an attribute of 0.
  unknown->dataId = "NOT_DEFINED";
  PlayerItemPtr blade = At(sword, "sword", 1);
  std::vector<PlayerItemPtr> items{unknown, weak, nullptr, strong};
  PlayerItemSort::SortHp(items, caches);
  EXPECT_EQ(Ids(items), (std::vector<std::string>{"(absent)", "hero hp 500", "hero hp 100", "unknown"}));

  // Every character's speed becomes NaN: below the sword's number, and equal to
  // each other and to the item without attributes, so they keep their order.
  db.characterBaseAttributes.spd = std::numeric_limits<float>::quiet_NaN();
  items = {weak, unknown, blade, strong, nullptr};
  PlayerItemSort::SortSpd(items, caches);
  EXPECT_EQ(Ids(items),
            (std::vector<std::string>{"(absent)", "sword", "hero hp 100", "unknown", "hero hp 500"}));
}

TEST_F(PlayerSort, EveryAttributeOrderUsesItsOwnField) {
  using Sorter = void (*)(std::vector<PlayerItemPtr>&, const PlayerCaches&);
  struct Case {
    const char* what;
    Sorter sort;
    data::Int32Attribute data::Attributes::*curve;
  };
  const Case cases[] = {
      {"hp", &PlayerItemSort::SortHp, &data::Attributes::hp},
      {"pAtk", &PlayerItemSort::SortPAtk, &data::Attributes::pAtk},
      {"pDef", &PlayerItemSort::SortPDef, &data::Attributes::pDef},
      {"mAtk", &PlayerItemSort::SortMAtk, &data::Attributes::mAtk},
      {"mDef", &PlayerItemSort::SortMDef, &data::Attributes::mDef},
      {"spd", &PlayerItemSort::SortSpd, &data::Attributes::spd},
      {"eva", &PlayerItemSort::SortEva, &data::Attributes::eva},
      {"acc", &PlayerItemSort::SortAcc, &data::Attributes::acc},
  };
  for (const Case& c : cases) {
    // "low" is ahead on every other attribute, "high" only on the one sorted by.
    data::CharacterItem& low = db.Make<data::CharacterItem>();
    data::CharacterItem& high = db.Make<data::CharacterItem>();
    low.id = std::string("LOW_") + c.what;
    high.id = std::string("HIGH_") + c.what;
    low.itemTier = high.itemTier = &tier;
    // Fills the sorted attribute as well; the next line lowers it to 10. A sorter that read
    // another field would see 50 for "low" and put it first.
    for (const Case& other : cases) (low.attributes.*other.curve) = testing::Curve(50, 50);
    (low.attributes.*c.curve) = testing::Curve(10, 10);
    (high.attributes.*c.curve) = testing::Curve(20, 20);
    // Replaces the item list, so Setup has to run again before the new ids can be found.
    db.items = {&low, &high};
    db.Setup();
    // "low" goes in first, so a sorter that saw a tie would leave it in front and fail the check
    // too.
    std::vector<PlayerItemPtr> items{Own(low, "low"), Own(high, "high")};
    c.sort(items, caches);
    EXPECT_EQ(Ids(items), (std::vector<std::string>{"high", "low"})) << c.what;
  }
}

}  // namespace
}  // namespace qelvar::player
