#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/player_pair.h"
#include "player_fixture.h"

namespace qelvar::player {
namespace {

using testing::ClearAllCaches;
using testing::Curve;
using testing::PlayerFixture;

// --- Record ids --------------------------------------------------------------

TEST(PlayerRecordIds, ComputedIdsJoinTheirPartsAndCannotBeSet) {
  PlayerFormation slot;
  slot.playerId = "p1";
  slot.dataId = "STAGE_FORMATION_A";
  slot.position = 3;
  EXPECT_EQ(slot.Id(), "p1_STAGE_FORMATION_A_3");
  EXPECT_EQ(PlayerFormation::GetId("p1", "STAGE_FORMATION_A", 3), slot.Id());
  slot.SetId("other");
  EXPECT_EQ(slot.Id(), "p1_STAGE_FORMATION_A_3");

  PlayerAuth auth;
  auth.playerId = "p1";
  auth.type = "GUEST";
  EXPECT_EQ(auth.Id(), "p1_GUEST");
  PlayerPair pair;
  pair.playerId = "p1";
  pair.pairPlayerId = "p2";
  EXPECT_EQ(pair.Id(), "p1_p2");
}

TEST(PlayerRecordIds, NewItemHasAmountOneAndNoExp) {
  PlayerItem item;
  EXPECT_EQ(item.amount, 1);
  EXPECT_EQ(item.exp, 0);
  EXPECT_EQ(item.Id(), "");
}

// A stand-in for a storage document: the same fields behind the same interface.
struct ItemDocument : IPlayerItem {
  std::string docId, owner, data, wearer, position;
  int32_t count = 0, points = 0;
  std::string Id() const override { return docId; }
  void SetId(const std::string& v) override { docId = v; }
  std::string PlayerId() const override { return owner; }
  void SetPlayerId(const std::string& v) override { owner = v; }
  std::string DataId() const override { return data; }
  void SetDataId(const std::string& v) override { data = v; }
  int32_t Amount() const override { return count; }
  void SetAmount(int32_t v) override { count = v; }
  int32_t Exp() const override { return points; }
  void SetExp(int32_t v) override { points = v; }
  std::string EquipItemId() const override { return wearer; }
  void SetEquipItemId(const std::string& v) override { wearer = v; }
  std::string EquipPosition() const override { return position; }
  void SetEquipPosition(const std::string& v) override { position = v; }
};

TEST(PlayerCloneTo, CopiesEveryPropertyInBothDirections) {
  PlayerItem item;
  item.id = "i1";
  item.playerId = "p1";
  item.dataId = "SWORD";
  item.amount = 3;
  item.exp = 42;
  item.equipItemId = "c1";
  item.equipPosition = "HAND";

  ItemDocument document;
  PlayerItem::CloneTo(item, document);
  PlayerItem back;
  PlayerItem::CloneTo(document, back);
  EXPECT_EQ(back.id, "i1");
  EXPECT_EQ(back.playerId, "p1");
  EXPECT_EQ(back.dataId, "SWORD");
  EXPECT_EQ(back.amount, 3);
  EXPECT_EQ(back.exp, 42);
  EXPECT_EQ(back.equipItemId, "c1");
  EXPECT_EQ(back.equipPosition, "HAND");
}

TEST(PlayerCloneTo, TargetWithComputedIdKeepsItsOwn) {
  PlayerStamina from;
  from.playerId = "p1";
  from.dataId = "STAGE_STAMINA";
  from.amount = 9;
  from.recoveredTime = 63'000'000'000'000;
  PlayerStaminaPtr copy = from.Clone();
  EXPECT_EQ(copy->Id(), "p1_STAGE_STAMINA");
  EXPECT_EQ(copy->amount, 9);
  EXPECT_EQ(copy->recoveredTime, 63'000'000'000'000);

  Player player;
  player.id = "p1";
  player.exp = 5;
  player.isFriend = true;
  PlayerPtr playerCopy = player.Clone();
  EXPECT_EQ(playerCopy->id, "p1");
  EXPECT_EQ(playerCopy->exp, 5);
  EXPECT_TRUE(playerCopy->isFriend);
}

// --- Caches: one implementation, checked on records with computed and stored ids

template <class T>
std::shared_ptr<T> MakeRecord(const std::string& playerId, const std::string& key);

template <>
PlayerCurrencyPtr MakeRecord<PlayerCurrency>(const std::string& playerId, const std::string& key) {
  auto record = std::make_shared<PlayerCurrency>();
  record->playerId = playerId;
  record->dataId = key;
  return record;
}
template <>
PlayerFormationPtr MakeRecord<PlayerFormation>(const std::string& playerId, const std::string& key) {
  auto record = std::make_shared<PlayerFormation>();
  record->playerId = playerId;
  record->dataId = key;
  record->position = 1;
  return record;
}
template <>
PlayerItemPtr MakeRecord<PlayerItem>(const std::string& playerId, const std::string& key) {
  auto record = std::make_shared<PlayerItem>();
  record->id = playerId + key;
  record->playerId = playerId;
  return record;
}
template <>
PlayerBattlePtr MakeRecord<PlayerBattle>(const std::string& playerId, const std::string& key) {
  auto record = std::make_shared<PlayerBattle>();
  record->id = playerId + key;
  record->playerId = playerId;
  return record;
}

template <class T>
class PlayerRecordCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearAllCaches(); }
  void TearDown() override { ClearAllCaches(); }
  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    for (const auto& record : T::DataMap()) ids.push_back(record->Id());
    return ids;
  }
};

using CachedRecords = ::testing::Types<PlayerCurrency, PlayerFormation, PlayerItem, PlayerBattle>;
TYPED_TEST_SUITE(PlayerRecordCacheTest, CachedRecords);

TYPED_TEST(PlayerRecordCacheTest, ReplacingKeepsOneEntryAtItsPlaceAndHandsOutTheStoredObject) {
  auto a = MakeRecord<TypeParam>("p1", "A");
  auto b = MakeRecord<TypeParam>("p1", "B");
  auto newerA = MakeRecord<TypeParam>("p1", "A");
  TypeParam::SetDataRange({a, b, newerA});

  EXPECT_EQ(this->Ids(), (std::vector<std::string>{a->Id(), b->Id()}));
  EXPECT_EQ(TypeParam::DataMap().Find(a->Id()), newerA);
  EXPECT_EQ(TypeParam::DataMap().Find(a->Id()), TypeParam::DataMap().Find(a->Id()));
  newerA->playerId = "changed through the record";
  EXPECT_EQ(TypeParam::DataMap().Find(a->Id())->playerId, "changed through the record");
}

TYPED_TEST(PlayerRecordCacheTest, RemovesByIdByPlayerAndForTheCurrentPlayer) {
  auto a = MakeRecord<TypeParam>("p1", "A");
  auto b = MakeRecord<TypeParam>("p1", "B");
  auto c = MakeRecord<TypeParam>("p2", "C");
  auto d = MakeRecord<TypeParam>("p3", "D");
  TypeParam::SetDataRange({a, b, c, d, nullptr});
  ASSERT_EQ(TypeParam::DataMap().size(), 4u);

  EXPECT_TRUE(TypeParam::RemoveData(a->Id()));
  EXPECT_FALSE(TypeParam::RemoveData(a->Id()));
  TypeParam::RemoveDataRange(std::string("p2"));
  EXPECT_EQ(this->Ids(), (std::vector<std::string>{b->Id(), d->Id()}));
  EXPECT_EQ(TypeParam::DataMap().Find(d->Id()), d) << "the index follows the removals";

  auto player = std::make_shared<Player>();
  player->id = "p3";
  Player::SetCurrentPlayer(player);
  TypeParam::RemoveDataRange();
  EXPECT_EQ(this->Ids(), (std::vector<std::string>{b->Id()}));

  TypeParam::SetData(a);
  TypeParam::RemoveDataRange(std::vector<std::string>{a->Id(), "unknown"});
  EXPECT_EQ(this->Ids(), (std::vector<std::string>{b->Id()}));
  TypeParam::ClearData();
  EXPECT_TRUE(TypeParam::DataMap().empty());
}

TEST(PlayerRecordCache, RecordWithoutIdIsNotCached) {
  ClearAllCaches();
  PlayerItem::SetData(std::make_shared<PlayerItem>());
  PlayerItem::SetData(nullptr);
  EXPECT_TRUE(PlayerItem::DataMap().empty());

  // A computed id is never empty: a currency without owner goes under "_GOLD".
  auto currency = std::make_shared<PlayerCurrency>();
  currency->dataId = "GOLD";
  PlayerCurrency::SetData(currency);
  EXPECT_EQ(PlayerCurrency::DataMap().Find("_GOLD"), currency);
  ClearAllCaches();
}

TEST(PlayerRecordCache, TryGetDataBuildsTheKeyOfGetId) {
  ClearAllCaches();
  auto slot = MakeRecord<PlayerFormation>("p1", "STAGE_FORMATION_B");
  PlayerFormation::SetData(slot);
  EXPECT_EQ(PlayerFormation::TryGetData("p1", "STAGE_FORMATION_B", 1), slot);
  EXPECT_EQ(PlayerFormation::TryGetData("p1", "STAGE_FORMATION_B", 2), nullptr);

  auto player = std::make_shared<Player>();
  player->id = "p1";
  Player::SetCurrentPlayer(player);
  EXPECT_EQ(PlayerFormation::TryGetData("STAGE_FORMATION_B", 1), slot);
  ClearAllCaches();
}

// --- The signed-in player ----------------------------------------------------

TEST(PlayerCurrent, FollowsTheIdAndTheCache) {
  ClearAllCaches();
  EXPECT_EQ(Player::CurrentPlayer(), nullptr);

  auto nobody = std::make_shared<Player>();
  Player::SetCurrentPlayer(nobody);
  EXPECT_EQ(Player::CurrentPlayerId(), "");
  EXPECT_TRUE(Player::DataMap().empty()) << "a player without id is not cached";

  auto player = std::make_shared<Player>();
  player->id = "p1";
  Player::SetCurrentPlayer(player);
  EXPECT_EQ(Player::CurrentPlayerId(), "p1");
  EXPECT_EQ(Player::CurrentPlayer(), player);

  Player::ClearData();
  EXPECT_EQ(Player::CurrentPlayerId(), "p1");
  EXPECT_EQ(Player::CurrentPlayer(), nullptr);

  Player::SetCurrentPlayer(player);
  Player::SetCurrentPlayer(nullptr);
  EXPECT_EQ(Player::CurrentPlayerId(), "");
  EXPECT_EQ(Player::CurrentPlayer(), nullptr);
  ClearAllCaches();
}

// --- Player level ------------------------------------------------------------

struct PlayerLevelCase {
  const char* what;
  int32_t exp;
  int32_t level;
  int32_t collected;
};

class PlayerLevel : public PlayerFixture, public ::testing::WithParamInterface<PlayerLevelCase> {};

TEST_P(PlayerLevel, FromExpTotal) {
  const PlayerLevelCase& c = GetParam();
  Player player;
  player.exp = c.exp;
  EXPECT_EQ(player.Level(), c.level) << c.what;
  EXPECT_EQ(player.CollectExp(), c.collected) << c.what;
  EXPECT_EQ(player.MaxLevel(), 5);
  EXPECT_EQ(player.NextExp(), 100);
}

// The fixture's player table needs 100 exp at every level; the highest level is 5.
INSTANTIATE_TEST_SUITE_P(TableEdges, PlayerLevel,
                         ::testing::Values(PlayerLevelCase{"zero exp", 0, 1, 0},
                                           PlayerLevelCase{"one short of the first threshold", 99, 1, 99},
                                           PlayerLevelCase{"exactly at the first threshold", 100, 2, 0},
                                           PlayerLevelCase{"between thresholds", 250, 3, 50},
                                           PlayerLevelCase{"exactly at the highest level", 400, 5, 0},
                                           PlayerLevelCase{"beyond the last level keeps the rest", 1000, 5,
                                                           600}),
                         testing::CaseName<PlayerLevelCase>);

TEST_F(PlayerFixture, PlayerLevelIsKeptUntilExpChanges) {
  Player player;
  player.exp = 250;
  EXPECT_EQ(player.CollectExp(), 50);
  EXPECT_EQ(player.Level(), 3);
  EXPECT_EQ(player.LevelComputations(), 1);
  player.exp = 260;
  EXPECT_EQ(player.CollectExp(), 60);
  EXPECT_EQ(player.LevelComputations(), 2);
}

TEST(PlayerLevelWithoutDatabase, IsLevelOne) {
  ScopedGameDatabase none(nullptr);
  Player player;
  player.exp = 5000;
  EXPECT_EQ(player.Level(), 1);
  EXPECT_EQ(player.CollectExp(), 0);
  EXPECT_EQ(player.MaxLevel(), 1);
  EXPECT_EQ(player.NextExp(), 0);
}

TEST_F(PlayerFixture, PlayerMaxLevelBelowOneCountsAsOne) {
  db.playerMaxLevel = 0;
  Player player;
  player.exp = 1000;
  EXPECT_EQ(player.MaxLevel(), 1);
  EXPECT_EQ(player.Level(), 1);
}

// --- Currency and stamina checks ---------------------------------------------

class PlayerBalances : public PlayerFixture {
 protected:
  void SignIn() {
    auto player = std::make_shared<Player>();
    player->id = "p1";
    Player::SetCurrentPlayer(player);
  }
  void Give(const std::string& playerId, const std::string& dataId, int32_t amount) {
    auto currency = std::make_shared<PlayerCurrency>();
    currency->playerId = playerId;
    currency->dataId = dataId;
    currency->SetAmount(amount, 0);
    PlayerCurrency::SetData(currency);
  }
};

TEST_F(PlayerBalances, HaveEnoughComparesTheCurrentPlayersRecord) {
  SignIn();
  Give("p1", "GOLD", 50);
  Give("p2", "GEM", 1000);  // another player's gems do not count
  EXPECT_TRUE(PlayerCurrency::HaveEnoughSoftCurrency(50));
  EXPECT_FALSE(PlayerCurrency::HaveEnoughSoftCurrency(51));
  EXPECT_FALSE(PlayerCurrency::HaveEnoughHardCurrency(0)) << "no record is not enough, even for 0";
  EXPECT_EQ(PlayerCurrency::SoftCurrency()->CurrencyData(), &db.softCurrency);

  auto stamina = std::make_shared<PlayerStamina>();
  stamina->playerId = "p1";
  stamina->dataId = "STAGE_STAMINA";
  stamina->SetAmount(5, 0);
  PlayerStamina::SetData(stamina);
  EXPECT_TRUE(PlayerStamina::HaveEnoughStageStamina(5));
  EXPECT_FALSE(PlayerStamina::HaveEnoughStageStamina(6));
  EXPECT_EQ(stamina->StaminaData(), &db.stageStamina);
}

TEST_F(PlayerBalances, NothingWithoutADatabase) {
  SignIn();
  Give("p1", "GOLD", 50);
  ScopedGameDatabase none(nullptr);
  EXPECT_EQ(PlayerCurrency::SoftCurrency(), nullptr);
  EXPECT_FALSE(PlayerCurrency::HaveEnoughSoftCurrency(0));
  EXPECT_EQ(PlayerCurrency::TryGetData("GOLD")->CurrencyData(), nullptr);
  EXPECT_FALSE(PlayerStamina::HaveEnoughStageStamina(0));
}

TEST_F(PlayerBalances, DefinitionsOfUnknownOrEmptyIds) {
  PlayerCurrency currency;
  EXPECT_EQ(currency.CurrencyData(), nullptr);
  currency.dataId = "SHELLS";
  EXPECT_EQ(currency.CurrencyData(), nullptr);
  PlayerFormation slot;
  slot.dataId = "STAGE_FORMATION_C";
  EXPECT_EQ(slot.FormationData(), db.Formations.Find("STAGE_FORMATION_C"));
  slot.dataId = "NO_SUCH_FORMATION";
  EXPECT_EQ(slot.FormationData(), nullptr);
}

// --- Unlocked items and open stages -------------------------------------------

TEST_F(PlayerFixture, ItemIsUnlockedByTheCachedRecordOfThePlayer) {
  auto unlock = std::make_shared<PlayerUnlockItem>();
  unlock->playerId = "p1";
  unlock->dataId = "HERO";
  PlayerUnlockItem::SetData(unlock);
  EXPECT_TRUE(PlayerUnlockItem::IsUnlock("p1", &hero));
  EXPECT_FALSE(PlayerUnlockItem::IsUnlock("p2", &hero));
  EXPECT_FALSE(PlayerUnlockItem::IsUnlock("p1", &sword));
  EXPECT_FALSE(PlayerUnlockItem::IsUnlock("p1", nullptr));
}

class PlayerStageUnlock : public PlayerFixture {
 protected:
  PlayerStageUnlock() {
    first.id = "S1";
    second.id = "S2";
    third.id = "S3";
    secret.id = "S_SECRET";
    // S1 is open from the start; S1 and S2 both open S3; S1 opens S2.
    first.unlockStages = {&second, nullptr, &third};
    second.unlockStages = {&third};
    db.stages = {&first, &second, &third, &secret};
    db.unlockStages = {nullptr, &first};
    db.Setup();
  }
  void Clear(const std::string& playerId, const data::BaseStage& stage) {
    auto record = std::make_shared<PlayerClearStage>();
    record->playerId = playerId;
    record->dataId = stage.Id();
    record->bestRating = 3;
    PlayerClearStage::SetData(record);
  }
  data::Stage& first = db.Make<data::Stage>();
  data::Stage& second = db.Make<data::Stage>();
  data::Stage& third = db.Make<data::Stage>();
  data::Stage& secret = db.Make<data::Stage>();
};

TEST_F(PlayerStageUnlock, OpenFromTheStartOrThroughAClearedStage) {
  EXPECT_TRUE(PlayerClearStage::IsUnlock("p1", &first));
  EXPECT_FALSE(PlayerClearStage::IsUnlock("p1", &second));
  EXPECT_FALSE(PlayerClearStage::IsUnlock("p1", &third));

  Clear("p2", first);  // another player's clear opens nothing for p1
  EXPECT_FALSE(PlayerClearStage::IsUnlock("p1", &second));

  Clear("p1", second);  // cleared out of order: it still opens what it lists
  EXPECT_TRUE(PlayerClearStage::IsUnlock("p1", &third));
  EXPECT_FALSE(PlayerClearStage::IsUnlock("p1", &secret));
  EXPECT_TRUE(PlayerClearStage::IsUnlock("p2", &third)) << "either of two stages listing it opens it";
}

TEST_F(PlayerStageUnlock, ClosedWithoutDatabaseOrStage) {
  EXPECT_FALSE(PlayerClearStage::IsUnlock("p1", nullptr));
  ScopedGameDatabase none(nullptr);
  EXPECT_FALSE(PlayerClearStage::IsUnlock("p1", &first));
}

TEST_F(PlayerStageUnlock, CurrentPlayerForm) {
  auto player = std::make_shared<Player>();
  player->id = "p1";
  Player::SetCurrentPlayer(player);
  Clear("p1", first);
  EXPECT_TRUE(PlayerClearStage::IsUnlock(&second));
  Player::SetCurrentPlayer(nullptr);
  EXPECT_FALSE(PlayerClearStage::IsUnlock(&second));
}

}  // namespace
}  // namespace qelvar::player
