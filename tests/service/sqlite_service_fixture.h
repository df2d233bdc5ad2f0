#pragma once
// An SQLite game service on a file in a temporary folder, with synchronous
// helpers for the few operations the storage tests need.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/preferences.h"
#include "platform/core/random.h"
#include "player/player.h"
#include "player/player_caches.h"
#include "service/local/sqlite/sqlite_game_service.h"
#include "support/small_game.h"
#include "support/temp_folder.h"

namespace qelvar::service::testing {

// The small game's account part with the start data these cases count rows of:
// two characters, HERO and MAGE, at positions 0 and 1 of STAGE_FORMATION_A and
// 10 ORE in stacks of 4 (4, 4, 2).
inline std::unique_ptr<data::GameDatabase> MakeServiceGame() {
  struct Material : data::BaseItem {
    const char* ClassName() const override { return "Material"; }
    std::string ToJson() const override { return "{}"; }
  };
  auto db = support::MakeAccountGame();
  auto& hero = db->Make<data::CharacterItem>();
  hero.id = "HERO";
  auto& mage = db->Make<data::CharacterItem>();
  mage.id = "MAGE";
  auto& ore = db->Make<Material>();
  ore.id = "ORE";
  ore.maxStack = 4;
  db->startItems = {data::ItemAmount{&ore, 10}};
  db->startCharacters = {&hero, &mage};
  db->Setup();
  return db;
}

inline local::LocalServiceSettings TestSpeedRules() {
  local::LocalServiceSettings settings;
  settings.passwordHash = local::PasswordHashSettings::TestSpeed();
  return settings;
}

class SqliteServiceHarness {
 public:
  explicit SqliteServiceHarness(const std::filesystem::path& dbPath,
                                local::sqlite::Synchronous synchronous = local::sqlite::Synchronous::Normal,
                                const data::GameDatabase* content = nullptr)
      : ownContent_(content ? nullptr : MakeServiceGame()),
        preferences_(platform::core::PreferencesSettings{dbPath.string() + ".preferences.json"}),
        clock_(platform::core::MillisecondsFromCivil(2026, 5, 1)),
        random_(7),
        caches_(content ? *content : *ownContent_),
        service_(local::sqlite::SqliteStorageSettings{dbPath.string(), synchronous, 5000}, caches_.Database(),
                 preferences_, clock_, random_, caches_, TestSpeedRules()) {}

  local::sqlite::SQLiteGameService& service() { return service_; }
  local::sqlite::SqliteStorage& storage() { return service_.GetStorage(); }

  PlayerResult Register(const std::string& username, const std::string& password) {
    return Await([&](auto ok, auto fail) {
      service_.Call(op::Register{.username = username, .password = password}, ok, fail);
    });
  }
  PlayerResult Login(const std::string& username, const std::string& password) {
    return Await(
        [&](auto ok, auto fail) { service_.Call(op::Login{.username = username, .password = password}, ok, fail); });
  }
  PlayerResult GuestLogin(const std::string& deviceId) {
    return Await([&](auto ok, auto fail) { service_.Call(op::GuestLogin{.deviceId = deviceId}, ok, fail); });
  }
  std::string ItemListError(const player::PlayerPtr& as) {
    caches_.SetCurrentPlayer(as);
    std::string error = "no answer";
    service_.Call(
        op::GetItemList{}, [&](const ItemListResult&) { error.clear(); }, [&](const std::string& e) { error = e; });
    caches_.SetCurrentPlayer(nullptr);
    return error;
  }

  // The first column of the first row of a query of the stored file.
  int64_t Count(const std::string& sql) { return storage().ExecuteScalar(sql).value_or(-1); }
  int64_t RowsOfAllTables() {
    int64_t total = 0;
    for (const char* table : {"player", "playerItem", "playerAuth", "playerCurrency", "playerStamina",
                              "playerFormation", "playerUnlockItem", "playerClearStage", "playerBattle",
                              "playerCurrencyChange"}) {
      total += Count(std::string("SELECT COUNT(*) FROM ") + table);
    }
    return total;
  }

 private:
  template <class Call>
  PlayerResult Await(Call call) {
    std::optional<PlayerResult> answer;
    call([&](const PlayerResult& r) { answer = r; },
         [&](const std::string& e) {
           PlayerResult failed;
           failed.error = e;
           answer = failed;
         });
    return answer.value_or(PlayerResult{});
  }

  std::unique_ptr<data::GameDatabase> ownContent_;
  platform::core::Preferences preferences_;
  platform::core::ManualClock clock_;
  platform::core::RandomSource random_;
  player::PlayerCaches caches_;
  local::sqlite::SQLiteGameService service_;
};

// Rows one complete registration writes with the service game (two of them the
// ledger lines of the start balances).
inline constexpr int64_t kRowsPerNewPlayer = 17;

}  // namespace qelvar::service::testing
