// The rules need nothing but what a program hands them: a service built with a
// game database, and nothing else set up anywhere in the process, prices and
// rewards the level-up from the records' definitions.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/content_loader.h"
#include "data/game_database.h"
#include "platform/core/clock.h"
#include "platform/core/preferences.h"
#include "platform/core/random.h"
#include "player/player_caches.h"
#include "service/local/sqlite/sqlite_game_service.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace qelvar::service::local {
namespace {

namespace fs = std::filesystem;

TEST(RulesWithoutShell, LevelUpItemAddsTheMaterialsExpAndChargesItsPrice) {
  const support::TempFolder dir("bare-rules");
  auto loaded = data::LoadContent(support::FixturePath("saves/content"));
  ASSERT_TRUE(loaded.ok());
  const data::GameDatabase& db = *loaded.database;
  player::PlayerCaches caches(db);
  platform::core::Preferences prefs({dir / "preferences.json"});
  platform::core::ManualClock clock(platform::core::MillisecondsFromCivil(2026, 3, 1));
  platform::core::RandomSource random(4);
  sqlite::SQLiteGameService service({.dbPath = (dir / "game.sqlite3").string()}, db, prefs, clock, random, caches,
                                    {PasswordHashSettings::TestSpeed()});

  service.Call(op::GuestLogin{.deviceId = "bare"}, [&](const PlayerResult& r) { caches.SetCurrentPlayer(r.player); });
  ASSERT_TRUE(caches.CurrentPlayer());
  ItemListResult items;
  service.Call(op::GetItemList{}, [&](const ItemListResult& r) { items = r; });
  player::PlayerItemPtr knight, armor;
  for (const auto& item : items.list) {
    if (item->dataId == "KNIGHT") knight = item;
    if (item->dataId == "LEATHER_ARMOR") armor = item;
  }
  ASSERT_TRUE(knight && armor);
  CurrencyListResult before;
  service.Call(op::GetCurrencyList{}, [&](const CurrencyListResult& r) { before = r; });

  // What the records say, from the definitions of the database they were made with.
  const int32_t gain = armor->RewardExp();
  const int32_t price = knight->LevelUpPrice();
  ASSERT_GT(gain, 0);
  ASSERT_GT(price, 0);

  ItemResult levelled;
  service.Call(op::LevelUpItem{.itemId = knight->id, .materials = {{armor->id, 1}}},
               [&](const ItemResult& r) { levelled = r; }, [](const std::string& e) { FAIL() << e; });
  ASSERT_EQ(levelled.updateItems.size(), 1u);
  EXPECT_EQ(levelled.updateItems[0]->exp, knight->exp + gain);
  ASSERT_EQ(levelled.updateCurrencies.size(), 1u);
  int32_t goldBefore = 0;
  for (const auto& currency : before.list)
    if (currency->dataId == db.softCurrency.id) goldBefore = currency->amount;
  EXPECT_EQ(levelled.updateCurrencies[0]->amount, goldBefore - price);
  EXPECT_EQ(levelled.deleteItemIds, std::vector<std::string>{armor->id});
}

}  // namespace
}  // namespace qelvar::service::local
