/*
 * Checks the player records as stored data and the caches that hold them on the client. Some
 * records store their id while others compute it from their parts, and the same cache code has to
 * index both kinds. Later sections add a signed-in player, whose id is what the short forms of the
 * cache queries look up. The last ones test player level, balances and open stages, mostly on the
 * shared fixture. Tests without the fixture build records with no database, which shows what works
 * without definitions.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "player/player_pair.h"
#include "player_fixture.h"

namespace qelvar::player {
namespace {

using testing::Curve;
using testing::PlayerFixture;

// A record that reads no definitions: made without a game database, as tools do.
template <class T>
std::shared_ptr<T> NewRecord() {
  // Chosen at compile time, so only the constructor a record type really has needs to compile.
  // Types that take a database get null.
  if constexpr (std::is_constructible_v<T, const data::GameDatabase*>) {
    return std::make_shared<T>(nullptr);
  } else {
    return std::make_shared<T>();
  }
}

// --- Record ids --------------------------------------------------------------

TEST(PlayerRecordIds, ComputedIdsJoinTheirPartsAndCannotBeSet) {
  // Formation ids join owner, formation and position with underscores. The static form must build
  // the same text, because lookups use it when they have no record at hand.
  PlayerFormation slot(nullptr);
  slot.playerId = "p1";
  slot.dataId = "STAGE_FORMATION_A";
  slot.position = 3;
  EXPECT_EQ(slot.Id(), "p1_STAGE_FORMATION_A_3");
  EXPECT_EQ(PlayerFormation::GetId("p1", "STAGE_FORMATION_A", 3), slot.Id());
  // A stored id read back into the record has nowhere to go.
  const FieldDescriptor& idField = PlayerFormation::Kind().fields[0];
  EXPECT_STREQ(idField.name, "id");
  EXPECT_EQ(idField.set, nullptr);
  // The descriptor reads the field through a pointer to the record. std::get throws if the value
  // held is not a string, so the type is checked as well.
  EXPECT_EQ(std::get<std::string>(idField.get(&slot)), "p1_STAGE_FORMATION_A_3");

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
  PlayerItem item(nullptr);
  EXPECT_EQ(item.amount, 1);
  EXPECT_EQ(item.exp, 0);
  EXPECT_EQ(item.Id(), "");
}

// A stand-in for a storage document: every field of the kind under its document
// name, written and read through the kind's descriptors as the stores do.
using ItemDocument = std::map<std::string, FieldValue>;

void CopyTo(const PlayerItem& from, ItemDocument& to) {
  // The id is written too, even for kinds that compute it, so a document can always be found by
  // it.
  for (const FieldDescriptor& field : PlayerItem::Kind().fields) to[field.documentName] = field.get(&from);
}

void CopyTo(const ItemDocument& from, PlayerItem& to) {
  for (const FieldDescriptor& field : PlayerItem::Kind().fields) {
    auto it = from.find(field.documentName);
    // A field without a setter, such as a computed id, is passed over, and so is one absent from
    // the document, which leaves the record's own value. The setter receives a copy, so the
    // document stays as it was.
    if (field.set && it != from.end()) field.set(&to, FieldValue(it->second));
  }
}

TEST(PlayerRecordCopy, CopiesEveryPropertyInBothDirections) {
  // Each field gets a value of its own, so two descriptors that were swapped or shared a document
  // name would show up after the round trip.
  PlayerItem item(nullptr);
  item.id = "i1";
  item.playerId = "p1";
  item.dataId = "SWORD";
  item.amount = 3;
  item.exp = 42;
  item.equipItemId = "c1";
  item.equipPosition = "HAND";

  ItemDocument document;
  CopyTo(item, document);
  PlayerItem back(nullptr);
  CopyTo(document, back);
  EXPECT_EQ(back.id, "i1");
  EXPECT_EQ(back.playerId, "p1");
  EXPECT_EQ(back.dataId, "SWORD");
  EXPECT_EQ(back.amount, 3);
  EXPECT_EQ(back.exp, 42);
  EXPECT_EQ(back.equipItemId, "c1");
  EXPECT_EQ(back.equipPosition, "HAND");
}

TEST(PlayerRecordCopy, TargetWithComputedIdKeepsItsOwn) {
  PlayerStamina from(nullptr);
  from.playerId = "p1";
  from.dataId = "STAGE_STAMINA";
  from.amount = 9;
  // Far beyond 32 bits, so a copy through a narrower type would not give the same number.
  from.recoveredTime = 63'000'000'000'000;
  PlayerStaminaPtr copy = from.Clone();
  // The copy has no id field to fill; the id comes out right because both of its parts were
  // copied.
  EXPECT_EQ(copy->Id(), "p1_STAGE_STAMINA");
  EXPECT_EQ(copy->amount, 9);
  EXPECT_EQ(copy->recoveredTime, 63'000'000'000'000);

  Player player(nullptr);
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
  // Owner and key are enough to make the id, here "p1_A" for "p1" and "A".
  auto record = NewRecord<PlayerCurrency>();
  record->playerId = playerId;
  record->dataId = key;
  return record;
}
template <>
PlayerFormationPtr MakeRecord<PlayerFormation>(const std::string& playerId, const std::string& key) {
  auto record = NewRecord<PlayerFormation>();
  record->playerId = playerId;
  record->dataId = key;
  // Fixed at 1, so two records with the same owner and key get the same id. Lookups in later tests
  // use this position.
  record->position = 1;
  return record;
}
template <>
PlayerItemPtr MakeRecord<PlayerItem>(const std::string& playerId, const std::string& key) {
  auto record = NewRecord<PlayerItem>();
  // Items and battles store their id, so it is put together here to be unique for each owner and
  // key.
  record->id = playerId + key;
  record->playerId = playerId;
  return record;
}
template <>
PlayerBattlePtr MakeRecord<PlayerBattle>(const std::string& playerId, const std::string& key) {
  auto record = NewRecord<PlayerBattle>();
  record->id = playerId + key;
  record->playerId = playerId;
  return record;
}

// The caches' own tables; battles, which the client does not cache, in a map of
// the same kind.
template <class T>
class PlayerRecordCacheTest : public ::testing::Test {
 protected:
  RecordMap<T>& Map() {
    if constexpr (std::is_same_v<T, PlayerCurrency>) {
      return caches.currencies;
    } else if constexpr (std::is_same_v<T, PlayerFormation>) {
      return caches.formations;
    } else if constexpr (std::is_same_v<T, PlayerItem>) {
      return caches.items;
    } else {
      // Stops the build if a record type is added to the list below without a map of its own,
      // instead of handing it the battles.
      static_assert(std::is_same_v<T, PlayerBattle>);
      return battles;
    }
  }
  // Returns ids in the map's own order, which lets tests check places as well as contents.
  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    for (const auto& record : Map()) ids.push_back(record->Id());
    return ids;
  }

  data::GameDatabase db;
  PlayerCaches caches{db};
  RecordMap<PlayerBattle> battles;
};

using CachedRecords = ::testing::Types<PlayerCurrency, PlayerFormation, PlayerItem, PlayerBattle>;
// Runs every typed test once for each record type, so the shared map code is tried with both
// computed and stored ids.
TYPED_TEST_SUITE(PlayerRecordCacheTest, CachedRecords);

TYPED_TEST(PlayerRecordCacheTest, ReplacingKeepsOneEntryAtItsPlaceAndHandsOutTheStoredObject) {
  using Ptr = std::shared_ptr<TypeParam>;
  // The base class depends on the type parameter, so its members have to be reached through this.
  RecordMap<TypeParam>& map = this->Map();
  auto a = MakeRecord<TypeParam>("p1", "A");
  auto b = MakeRecord<TypeParam>("p1", "B");
  auto newerA = MakeRecord<TypeParam>("p1", "A");
  // The third record has the id of the first. It takes over that entry without moving to the end,
  // and the older object is dropped.
  map.PutRange(std::vector<Ptr>{a, b, newerA});

  EXPECT_EQ(this->Ids(), (std::vector<std::string>{a->Id(), b->Id()}));
  EXPECT_EQ(map.Find(a->Id()), newerA);
  EXPECT_EQ(map.Find(a->Id()), map.Find(a->Id()));
  // Changes the very object in the map. For computed ids this alters the record's own id as well,
  // yet it is still found under the id it had when it was put in, which the untouched first record
  // still gives.
  newerA->playerId = "changed through the record";
  EXPECT_EQ(map.Find(a->Id())->playerId, "changed through the record");
}

TYPED_TEST(PlayerRecordCacheTest, RemovesByIdByPlayerAndForTheCurrentPlayer) {
  using Ptr = std::shared_ptr<TypeParam>;
  RecordMap<TypeParam>& map = this->Map();
  auto a = MakeRecord<TypeParam>("p1", "A");
  auto b = MakeRecord<TypeParam>("p1", "B");
  auto c = MakeRecord<TypeParam>("p2", "C");
  auto d = MakeRecord<TypeParam>("p3", "D");
  // The null is skipped, so five pointers leave four records.
  map.PutRange(std::vector<Ptr>{a, b, c, d, nullptr});
  ASSERT_EQ(map.size(), 4u);

  EXPECT_TRUE(map.Remove(a->Id()));
  // Removing an id that is already gone is harmless and reports false.
  EXPECT_FALSE(map.Remove(a->Id()));
  map.RemoveOfPlayer("p2");
  EXPECT_EQ(this->Ids(), (std::vector<std::string>{b->Id(), d->Id()}));
  // The last record has moved up two places by now. A lookup that still used its old position
  // would miss it.
  EXPECT_EQ(map.Find(d->Id()), d) << "the index follows the removals";

  auto player = NewRecord<Player>();
  player->id = "p3";
  // Only the id of the signed-in player matters for the removal that follows; it selects the
  // records of p3.
  this->caches.SetCurrentPlayer(player);
  map.RemoveOfPlayer(this->caches.CurrentPlayerId());
  EXPECT_EQ(this->Ids(), (std::vector<std::string>{b->Id()}));

  map.Put(a);
  // Unknown keys in the list are ignored and do not stop the removal of the others.
  map.RemoveKeys(std::vector<std::string>{a->Id(), "unknown"});
  EXPECT_EQ(this->Ids(), (std::vector<std::string>{b->Id()}));
  map.Clear();
  EXPECT_TRUE(map.empty());
}

TEST(PlayerRecordCache, RecordWithoutIdIsNotCached) {
  data::GameDatabase db;
  PlayerCaches caches(db);
  // An item stores its id, and a new one has none, so there is nothing to index it by. Null is
  // ignored in the same way.
  caches.items.Put(NewRecord<PlayerItem>());
  caches.items.Put(nullptr);
  EXPECT_TRUE(caches.items.empty());

  // A computed id is never empty: a currency without owner goes under "_GOLD".
  auto currency = NewRecord<PlayerCurrency>();
  currency->dataId = "GOLD";
  caches.currencies.Put(currency);
  EXPECT_EQ(caches.currencies.Find("_GOLD"), currency);
}

TEST(PlayerRecordCache, LookUpsBuildTheKeyOfGetId) {
  data::GameDatabase db;
  PlayerCaches caches(db);
  auto slot = MakeRecord<PlayerFormation>("p1", "STAGE_FORMATION_B");
  caches.formations.Put(slot);
  EXPECT_EQ(caches.formations.Find(PlayerFormation::GetId("p1", "STAGE_FORMATION_B", 1)), slot);
  EXPECT_EQ(caches.formations.Find(PlayerFormation::GetId("p1", "STAGE_FORMATION_B", 2)), nullptr);

  auto player = NewRecord<Player>();
  player->id = "p1";
  caches.SetCurrentPlayer(player);
  // The short form takes the owner from the signed-in player, so the player is set before it is
  // called.
  EXPECT_EQ(caches.Formation("STAGE_FORMATION_B", 1), slot);
}

// --- The signed-in player ----------------------------------------------------

TEST(PlayerCurrent, FollowsTheIdAndTheCache) {
  data::GameDatabase db;
  PlayerCaches caches(db);
  EXPECT_EQ(caches.CurrentPlayer(), nullptr);

  auto nobody = NewRecord<Player>();
  caches.SetCurrentPlayer(nobody);
  EXPECT_EQ(caches.CurrentPlayerId(), "");
  EXPECT_TRUE(caches.players.empty()) << "a player without id is not cached";

  auto player = NewRecord<Player>();
  player->id = "p1";
  caches.SetCurrentPlayer(player);
  EXPECT_EQ(caches.CurrentPlayerId(), "p1");
  EXPECT_EQ(caches.CurrentPlayer(), player);

  // Drops the record but not the sign-in: the id remains and the lookup gives null until the
  // player is cached again.
  caches.players.Clear();
  EXPECT_EQ(caches.CurrentPlayerId(), "p1");
  EXPECT_EQ(caches.CurrentPlayer(), nullptr);

  caches.SetCurrentPlayer(player);
  // Signing out clears the id. The player set just before is still in the cache, yet it is no
  // longer the current one.
  caches.SetCurrentPlayer(nullptr);
  EXPECT_EQ(caches.CurrentPlayerId(), "");
  EXPECT_EQ(caches.CurrentPlayer(), nullptr);
}

// --- Player level ------------------------------------------------------------

struct PlayerLevelCase {
  const char* what;
  int32_t exp;
  int32_t level;
  int32_t collected;
};

class PlayerLevel : public PlayerFixture, public ::testing::WithParamInterface<PlayerLevelCase> {};

// Follows the same scheme as items but with the database's own player table. For 250 exp, two
// levels take 200, which leaves level 3 with 50 collected.
TEST_P(PlayerLevel, FromExpTotal) {
  const PlayerLevelCase& c = GetParam();
  Player player(&db);
  player.exp = c.exp;
  EXPECT_EQ(player.Level(), c.level) << c.what;
  EXPECT_EQ(player.CollectExp(), c.collected) << c.what;
  EXPECT_EQ(player.MaxLevel(), 5);
  // The table is flat, so the requirement is 100 at each level, including the highest, where it
  // can no longer be used up.
  EXPECT_EQ(player.NextExp(), 100);
}

// The fixture's player table needs 100 exp at every level; the highest level is 5.
INSTANTIATE_TEST_SUITE_P(
    TableEdges, PlayerLevel,
    ::testing::Values(
        PlayerLevelCase{.what = "zero exp", .exp = 0, .level = 1, .collected = 0},
        PlayerLevelCase{.what = "one short of the first threshold", .exp = 99, .level = 1, .collected = 99},
        PlayerLevelCase{.what = "exactly at the first threshold", .exp = 100, .level = 2, .collected = 0},
        PlayerLevelCase{.what = "between thresholds", .exp = 250, .level = 3, .collected = 50},
        PlayerLevelCase{.what = "exactly at the highest level", .exp = 400, .level = 5, .collected = 0},
        PlayerLevelCase{
            .what = "beyond the last level keeps the rest", .exp = 1000, .level = 5, .collected = 600}),
    testing::CaseName<PlayerLevelCase>);

TEST_F(PlayerFixture, PlayerLevelIsKeptUntilExpChanges) {
  Player player(&db);
  player.exp = 250;
  EXPECT_EQ(player.CollectExp(), 50);
  EXPECT_EQ(player.Level(), 3);
  // One walk through the table answered both calls above. A change of exp is noticed at the next
  // read and leads to exactly one more.
  EXPECT_EQ(player.LevelComputations(), 1);
  player.exp = 260;
  EXPECT_EQ(player.CollectExp(), 60);
  EXPECT_EQ(player.LevelComputations(), 2);
}

TEST(PlayerLevelWithoutDatabase, IsLevelOne) {
  Player player(nullptr);
  player.exp = 5000;
  EXPECT_EQ(player.Level(), 1);
  // There is no table to measure against, so none of the 5000 exp counts as collected.
  EXPECT_EQ(player.CollectExp(), 0);
  EXPECT_EQ(player.MaxLevel(), 1);
  EXPECT_EQ(player.NextExp(), 0);
}

// The maximum is raised to 1, so a faulty setting cannot produce a level of 0.
TEST_F(PlayerFixture, PlayerMaxLevelBelowOneCountsAsOne) {
  db.playerMaxLevel = 0;
  Player player(&db);
  player.exp = 1000;
  EXPECT_EQ(player.MaxLevel(), 1);
  EXPECT_EQ(player.Level(), 1);
}

// --- Currency and stamina checks ---------------------------------------------

class PlayerBalances : public PlayerFixture {
 protected:
  void SignIn(PlayerCaches& into) {
    auto player = std::make_shared<Player>(&into.Database());
    // The id is set before signing in, because a player without one would be neither cached nor
    // current.
    player->id = "p1";
    into.SetCurrentPlayer(player);
  }
  void SignIn() { SignIn(caches); }
  // The record's database is passed separately from the caches, so a test can store a record that
  // has none. The shorter form below uses the fixture's for both.
  void Give(PlayerCaches& into, const data::GameDatabase* database, const std::string& playerId,
            const std::string& dataId, int32_t amount) {
    auto currency = std::make_shared<PlayerCurrency>(database);
    currency->playerId = playerId;
    currency->dataId = dataId;
    currency->SetAmount(amount, 0);
    into.currencies.Put(currency);
  }
  void Give(const std::string& playerId, const std::string& dataId, int32_t amount) {
    Give(caches, &db, playerId, dataId, amount);
  }
};

// The balance must reach the price, so exactly 50 is enough for 50. The definitions' ids come from
// the database's defaults, since the fixture sets none.
TEST_F(PlayerBalances, HaveEnoughComparesTheCurrentPlayersRecord) {
  SignIn();
  Give("p1", "GOLD", 50);
  Give("p2", "GEM", 1000);  // another player's gems do not count
  EXPECT_TRUE(caches.HaveEnoughSoftCurrency(50));
  EXPECT_FALSE(caches.HaveEnoughSoftCurrency(51));
  EXPECT_FALSE(caches.HaveEnoughHardCurrency(0)) << "no record is not enough, even for 0";
  EXPECT_EQ(caches.SoftCurrency()->CurrencyData(), &db.softCurrency);

  auto stamina = std::make_shared<PlayerStamina>(&db);
  stamina->playerId = "p1";
  stamina->dataId = "STAGE_STAMINA";
  stamina->SetAmount(5, 0);
  caches.staminas.Put(stamina);
  EXPECT_TRUE(caches.HaveEnoughStageStamina(5));
  EXPECT_FALSE(caches.HaveEnoughStageStamina(6));
  EXPECT_EQ(stamina->StaminaData(), &db.stageStamina);
}

TEST_F(PlayerBalances, NothingWithoutADatabase) {
  // Caches always have content; the nearest to none is content that names no
  // currency or stamina, with records made without a database, as tools make them.
  data::GameDatabase none;
  // With these ids empty the caches cannot tell which record is the soft currency, even though one
  // for GOLD is stored.
  none.softCurrency.id.clear();
  none.hardCurrency.id.clear();
  none.stageStamina.id.clear();
  PlayerCaches bare(none);
  SignIn(bare);
  Give(bare, nullptr, "p1", "GOLD", 50);
  EXPECT_EQ(bare.SoftCurrency(), nullptr);
  EXPECT_FALSE(bare.HaveEnoughSoftCurrency(0));
  // Asking by id still finds the record. Only its definition is missing, because the record was
  // made without a database.
  EXPECT_EQ(bare.Currency("GOLD")->CurrencyData(), nullptr);
  EXPECT_FALSE(bare.HaveEnoughStageStamina(0));
}

// Both an empty id and an unknown one give null, so callers can test the definition without
// checking the id first.
TEST_F(PlayerBalances, DefinitionsOfUnknownOrEmptyIds) {
  PlayerCurrency currency(&db);
  EXPECT_EQ(currency.CurrencyData(), nullptr);
  currency.dataId = "SHELLS";
  EXPECT_EQ(currency.CurrencyData(), nullptr);
  PlayerFormation slot(&db);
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
  caches.unlockItems.Put(unlock);
  EXPECT_TRUE(caches.IsItemUnlocked("p1", &hero));
  EXPECT_FALSE(caches.IsItemUnlocked("p2", &hero));
  EXPECT_FALSE(caches.IsItemUnlocked("p1", &sword));
  // Null is accepted and counts as locked, so a caller may pass on a failed lookup.
  EXPECT_FALSE(caches.IsItemUnlocked("p1", nullptr));
}

// Adds four linked stages to the fixture. Whether a stage is open is never stored; it follows from
// the list of starting stages and from the clear records in the cache.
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
    // The fixture's constructor has already run Setup once, before these stages existed, so it is
    // repeated to include them.
    db.Setup();
  }
  void Clear(const std::string& playerId, const data::BaseStage& stage) {
    auto record = std::make_shared<PlayerClearStage>();
    record->playerId = playerId;
    record->dataId = stage.Id();
    record->bestRating = 3;
    caches.clearStages.Put(record);
  }
  data::Stage& first = db.Make<data::Stage>();
  data::Stage& second = db.Make<data::Stage>();
  data::Stage& third = db.Make<data::Stage>();
  data::Stage& secret = db.Make<data::Stage>();
};

TEST_F(PlayerStageUnlock, OpenFromTheStartOrThroughAClearedStage) {
  EXPECT_TRUE(caches.IsStageUnlocked("p1", &first));
  EXPECT_FALSE(caches.IsStageUnlocked("p1", &second));
  EXPECT_FALSE(caches.IsStageUnlocked("p1", &third));

  // At this point S1 is open for p1 but not cleared by p1, so S2 has to stay closed.
  Clear("p2", first);  // another player's clear opens nothing for p1
  EXPECT_FALSE(caches.IsStageUnlocked("p1", &second));

  Clear("p1", second);  // cleared out of order: it still opens what it lists
  EXPECT_TRUE(caches.IsStageUnlocked("p1", &third));
  // No stage lists this one and it is not open from the start, so no clear can open it here.
  EXPECT_FALSE(caches.IsStageUnlocked("p1", &secret));
  EXPECT_TRUE(caches.IsStageUnlocked("p2", &third)) << "either of two stages listing it opens it";
}

TEST_F(PlayerStageUnlock, ClosedWithoutDatabaseOrStage) {
  EXPECT_FALSE(caches.IsStageUnlocked("p1", nullptr));
  // Caches over content that does not know the stage.
  data::GameDatabase none;
  PlayerCaches bare(none);
  // The stage itself is valid, but this database does not list it as open and the caches hold no
  // clears.
  EXPECT_FALSE(bare.IsStageUnlocked("p1", &first));
}

TEST_F(PlayerStageUnlock, CurrentPlayerForm) {
  auto player = std::make_shared<Player>(&db);
  player->id = "p1";
  caches.SetCurrentPlayer(player);
  Clear("p1", first);
  EXPECT_TRUE(caches.IsStageUnlocked(&second));
  // The clear record stays in the cache; without a current player it simply belongs to nobody who
  // is asking.
  caches.SetCurrentPlayer(nullptr);
  EXPECT_FALSE(caches.IsStageUnlocked(&second));
}

}  // namespace
}  // namespace qelvar::player
