/*
 * SetUp builds its parts in the order they depend on each other: content, preferences, caches,
 * service, component types and world, then the guest's login, the first Reload and the screen.
 * From there a screen calls the service through the shell, the shell's result handlers write to
 * the caches, and the screens read the caches. Helpers that change the save directly call Reload
 * afterwards, because the caches do not notice such writes. TearDown takes the world down before
 * the service it uses.
 */
#pragma once
// The manage screen of the content in a world, over the real local SQLite service with a
// signed-in guest, and a shell that stores answers in the caches and keeps the errors it
// is told. Cards, lists and screens are the content's own.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/content_loader.h"
#include "data/game_database.h"
#include "i18n/language_manager.h"
#include "platform/core/clock.h"
#include "platform/core/guid.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/core/random.h"
#include "platform/render/render_components.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/widget_components.h"
#include "player/player_caches.h"
#include "service/game_service_result.h"
#include "service/local/sqlite/sqlite_game_service.h"
#include "service/local/storage_transaction.h"
#include "ui/game_shell.h"
#include "ui/ui_components.h"
#include "ui/ui_game_components.h"
#include "util/audio_settings.h"

namespace qelvar::ui::testing {

namespace fs = std::filesystem;

// The three pointers are borrowed and null until SetUp fills them in. What a screen asks of the
// shell is recorded in the vectors, so a test can count requests and read them in order. A handler
// with an empty body drops its call without a trace.
class TestShell : public GameShell {
 public:
  service::BaseGameService* service = nullptr;
  player::PlayerCaches* caches = nullptr;
  platform::core::Preferences* prefs = nullptr;
  std::vector<std::string> errors;
  std::vector<std::string> messages;

  service::BaseGameService* GameService() override { return service; }
  player::PlayerCaches* Caches() override { return caches; }
  platform::core::Preferences* Prefs() override { return prefs; }
  void OnGameServiceError(const std::string& error, Action) override { errors.push_back(error); }
  void ShowMessageDialog(const std::string& title, const std::string&, Action, Action, Action) override {
    messages.push_back(title);
  }
  void ShowRewardItemsDialog(const std::vector<player::PlayerItemPtr>&) override {}
  // Both currency warnings go into the same list as the service's errors, under fixed texts, so a
  // test can check that a warning came and that nothing else did.
  void WarnNotEnoughSoftCurrency() override { errors.push_back("ERROR_NOT_ENOUGH_SOFT_CURRENCY"); }
  void WarnNotEnoughHardCurrency() override { errors.push_back("ERROR_NOT_ENOUGH_HARD_CURRENCY"); }
  // Starts are counted, not fought: the screen tests have no battle scene.
  void StartStage(const data::BaseStage* stage, const player::PlayerPtr& helper, Action onError) override {
    // The start is recorded before it may be refused, so refused starts count too. The error
    // action runs inside this call, before StartStage returns to the screen.
    starts.push_back({stage, helper});
    if (refuseStart && onError) onError();
  }
  const std::vector<std::string>& AvailableLootBoxIds() const override { return lootBoxes; }
  const std::vector<std::string>& AvailableIapPackageIds() const override { return packages; }
  bool Purchase(const std::string& productId) override {
    purchases.push_back(productId);
    // The purchase is noted and then reported as not made, which is the answer a screen gets where
    // there is no store.
    return false;
  }
  struct Start {
    const data::BaseStage* stage;
    player::PlayerPtr helper;
  };
  std::vector<Start> starts;
  bool refuseStart = false;
  std::vector<std::string> lootBoxes, packages, purchases;
  // Deletions come last, so an item that a result both updates and deletes ends up gone from the
  // cache.
  void OnGameServiceItemResult(const service::ItemResult& r) override {
    caches->items.PutRange(r.createItems);
    caches->items.PutRange(r.updateItems);
    caches->items.RemoveKeys(r.deleteItemIds);
  }
  void OnGameServiceFormationListResult(const service::FormationListResult& r) override {
    // The list replaces all of the player's formations. Without the removal, formations missing
    // from the answer would stay in the cache.
    caches->formations.RemoveOfPlayer(caches->CurrentPlayerId());
    caches->formations.PutRange(r.list);
  }
  void SignOut() override {}
  void RequestQuit() override {}
};

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The process id and the test's name keep tests that run side by side in separate folders. A
    // folder left over under the same name is removed first, so each test starts with an empty
    // save.
    dir_ = fs::temp_directory_path() / ("qelvar-screens-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    auto loaded = data::LoadContent(QELVAR_CONTENT_DIR);
    ASSERT_TRUE(loaded.ok());
    db_ = std::move(loaded.database);
    prefs_ = std::make_unique<platform::core::Preferences>(platform::core::PreferencesSettings{dir_ / "prefs.json"});
    caches_ = std::make_unique<player::PlayerCaches>(*db_);
    service_ = std::make_unique<service::local::sqlite::SQLiteGameService>(
        service::local::sqlite::SqliteStorageSettings{.dbPath = (dir_ / "save.sqlite3").string()}, *db_, *prefs_,
        clock_, random_, *caches_,
        service::local::LocalServiceSettings{service::local::PasswordHashSettings::TestSpeed()});
    shell_.service = service_.get();
    shell_.caches = caches_.get();
    shell_.prefs = prefs_.get();
    // The comma as group separator is set for the whole process and not for this fixture alone, so
    // number texts do not depend on the machine's locale.
    i18n::LanguageManager::SetNumberLocale(i18n::MakeDigitGroupLocale(','));
    languages_.Start();

    // The component types have to be registered before the screen is loaded, since the loader
    // creates components from names in the content files. The shell and the languages are provided
    // to the world before that for the same reason: components may ask for them as soon as they
    // exist.
    platform::widgets::RegisterWidgetComponents();
    platform::render::RegisterRenderComponents();
    RegisterUiComponents();
    RegisterGameUiComponents();
    util::RegisterAudioSettingComponents();
    world_ = std::make_unique<platform::scene::World>(platform::scene::WorldSettings{.contentDir = QELVAR_CONTENT_DIR});
    world_->Provide<GameShell>(&shell_);
    world_->Provide<i18n::LanguageManager>(&languages_);

    service_->Call(service::op::GuestLogin{.deviceId = "screen-test"},
                   [this](const service::PlayerResult& r) { caches_->SetCurrentPlayer(r.player); });
    // The login's handler has already run when Call returns. Everything after this needs the
    // player's id, and so does Reload.
    ASSERT_FALSE(caches_->CurrentPlayerId().empty());
    Reload();
    // From here to the end of SetUp log lines are captured, and each one written up to the end of
    // the screen's loading becomes a failure of the test. A mistake in the content files therefore
    // shows up in every test of the fixture.
    platform::core::LogCapture capture({.silenceStderr = true});
    world_->CreateObject("Audio").AddComponent<util::AudioManager>().preferences = prefs_.get();
    ASSERT_FALSE(world_->LoadScreen("manage").empty());
    for (const auto& line : capture.Lines()) ADD_FAILURE() << line.text;
    Frames(1);
  }

  void TearDown() override {
    // The world goes first, while the shell and service its components use are still there. The
    // service follows before the folder is deleted, so that the database file is no longer in use.
    // The error code keeps a failed removal from throwing.
    world_.reset();
    service_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The player's lists again, as the game instance's full load stores them.
  void Reload() {
    auto& c = *caches_;
    const std::string me = c.CurrentPlayerId();
    namespace op = service::op;
    service_->Call(op::GetItemList{}, [&](const service::ItemListResult& r) {
      // Items are removed before the new list goes in, otherwise ones that were sold or used up
      // would linger. The staminas further down are only overwritten.
      c.items.RemoveOfPlayer(me);
      c.items.PutRange(r.list);
    });
    service_->Call(op::GetCurrencyList{}, [&](const service::CurrencyListResult& r) {
      c.currencies.RemoveOfPlayer(me);
      c.currencies.PutRange(r.list);
    });
    service_->Call(op::GetFormationList{}, [&](const service::FormationListResult& r) {
      c.formations.RemoveOfPlayer(me);
      c.formations.PutRange(r.list);
    });
    service_->Call(op::GetStaminaList{}, [&](const service::StaminaListResult& r) { c.staminas.PutRange(r.list); });
  }

  // A new item in the save, then the lists again.
  std::string Give(const std::string& dataId, int32_t exp = 0) {
    std::string id = platform::core::NewGuid();
    service_->GetStorage().Transact(service::local::TransactionKind::Write,
                                    [&](service::local::RecordTransaction& records) {
                                      service::local::StorageTransaction txn(records, *db_);
                                      auto item = txn.Make<player::PlayerItem>();
                                      item->id = id;
                                      item->playerId = caches_->CurrentPlayerId();
                                      item->dataId = dataId;
                                      item->amount = 1;
                                      item->exp = exp;
                                      txn.InsertItem(*item);
                                      return true;
                                    });
    Reload();
    return id;
  }

  // The saved gold, then the lists again.
  void SetGold(int32_t amount) {
    service_->GetStorage().Transact(service::local::TransactionKind::Write,
                                    [&](service::local::RecordTransaction& records) {
                                      service::local::StorageTransaction txn(records, *db_);
                                      auto gold = txn.FindCurrency(caches_->CurrentPlayerId(), db_->softCurrency.id);
                                      gold->amount = amount;
                                      txn.UpdateCurrencyAmount(*gold);
                                      return true;
                                    });
    Reload();
  }

  // The player as the save holds it.
  player::PlayerPtr StoredPlayer() {
    player::PlayerPtr stored;
    service_->GetStorage().Transact(service::local::TransactionKind::Read,
                                    [&](service::local::RecordTransaction& records) {
                                      service::local::StorageTransaction txn(records, *db_);
                                      stored = txn.FindPlayer(caches_->CurrentPlayerId());
                                      return true;
                                    });
    return stored;
  }

  // Returns the first match in the cache's order. With two items of the same data id that may be
  // either one, so tests that give duplicates keep the ids. Null means that none is owned.
  player::PlayerItemPtr Owned(const std::string& dataId) const {
    for (const auto& item : caches_->items.Values())
      if (item && item->dataId == dataId) return item;
    return nullptr;
  }
  int32_t Gold() const {
    auto gold = caches_->SoftCurrency();
    // -1 tells a missing currency record from a balance of zero.
    return gold ? gold->amount : -1;
  }

  // Null means either that no object has this path or that the object lacks the component. Tests
  // that dereference the result directly rely on the content having both.
  template <class T>
  T* Find(const std::string& path) const {
    auto* o = world_->Find(path);
    return o ? o->GetComponent<T>() : nullptr;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world_->Step(1.0f / 60);
  }

  fs::path dir_;
  std::unique_ptr<data::GameDatabase> db_;
  std::unique_ptr<platform::core::Preferences> prefs_;
  // The clock starts at a fixed time and the random source at a fixed seed, so times and draws
  // repeat from run to run.
  platform::core::ManualClock clock_{platform::core::MillisecondsFromCivil(2024, 5, 1, 12)};
  platform::core::RandomSource random_{7};
  // The service is built with references to the members above it. Members are destroyed in reverse
  // order, so keep the service below them and the world last.
  std::unique_ptr<player::PlayerCaches> caches_;
  std::unique_ptr<service::local::sqlite::SQLiteGameService> service_;
  i18n::LanguageManager languages_;
  TestShell shell_;
  std::unique_ptr<platform::scene::World> world_;
};

}  // namespace qelvar::ui::testing
