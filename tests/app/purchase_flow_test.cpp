// The purchase flow of the game instance with the desktop test store, over both
// local back ends: a purchase granted once and confirmed once, a refused one left
// open and granted at the next start, receipts that cannot be read left open with
// no service call, a delivery while its call is open not handed over twice.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <variant>

#include "app/game_instance.h"
#include "data/content_loader.h"
#include "data/game_database.h"
#include "i18n/language_manager.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/core/random.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/store/store_receipt.h"
#include "platform/store/test_store.h"
#include "platform/widgets/text.h"
#include "player/player_caches.h"
#include "player/player_currency.h"
#include "service/game_service_error_code.h"
#include "service/local/docstore/document_store_game_service.h"
#include "service/local/sqlite/sqlite_game_service.h"
#include "service/operations.h"
#include "support/temp_folder.h"

namespace qelvar::app {
namespace {

namespace fs = std::filesystem;
namespace store = platform::store;
using platform::scene::SceneObject;

// A real local back end whose package openings can be refused or held open.
template <class Base>
class PurchaseGate : public Base {
 public:
  using Base::Base;
  // Counted before the call is refused or held, so those calls are included. A held call is not
  // counted again when it is released.
  int purchaseCalls = 0;
  // Null lets calls through. A code set here wins over hold, because it is looked at first.
  const char* refuseWith = nullptr;
  bool hold = false;

  // The list is moved out before the calls run, so a purchase that arrives and is held during the
  // loop goes into the emptied list and not into the one being walked. Calling the base directly
  // passes by the count and the two switches.
  void Release() {
    auto held = std::move(held_);
    held_.clear();
    for (auto& call : held) Base::Dispatch(std::move(call));
  }

 protected:
  void Dispatch(typename Base::PendingCall call) override {
    // A package is opened by a different operation for each receipt form, and the gate has to
    // catch both. Other calls, such as the login and the currency list, go straight on.
    const bool purchase = std::holds_alternative<service::op::OpenIapPackage_Android>(*call.operation) ||
                          std::holds_alternative<service::op::OpenIapPackage_iOS>(*call.operation);
    if (purchase) {
      ++purchaseCalls;
      // The caller gets its failure at once and the back end does not see the call, so the save
      // stays as it was.
      if (refuseWith) return call.finish(service::Fail<service::ItemResult>(refuseWith));
      // The call is kept without an answer, so for the game the purchase is still under way until
      // Release passes it on.
      if (hold) return held_.push_back(std::move(call));
    }
    Base::Dispatch(std::move(call));
  }

 private:
  std::vector<typename Base::PendingCall> held_;
};

using SqliteService = PurchaseGate<service::local::sqlite::SQLiteGameService>;
using DocumentService = PurchaseGate<service::local::docstore::DocumentStoreGameService>;

enum class Backend { Sqlite, DocumentStore };

// A restart of the game is played by replacing the world and the store while the service, the
// caches and the preferences live on for the whole test. The gate's count and switches therefore
// carry over from one Start to the next.
class PurchaseFlow : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    auto loaded = data::LoadContent(QELVAR_CONTENT_DIR);
    ASSERT_TRUE(loaded.ok());
    // The database comes first, since the caches and the service are both built on it.
    db_ = std::move(loaded.database);
    caches_ = std::make_unique<player::PlayerCaches>(*db_);
    prefs_.emplace(platform::core::PreferencesSettings{dir_ / "prefs.json"});
    const service::local::LocalServiceSettings settings{service::local::PasswordHashSettings::TestSpeed()};
    if (GetParam() == Backend::Sqlite) {
      auto s = std::make_unique<SqliteService>(
          service::local::sqlite::SqliteStorageSettings{.dbPath = (dir_ / "db.sqlite3").string()}, *db_, *prefs_,
          clock_, random_, *caches_, settings);
      // The raw pointer is taken before the service moves into a pointer to its base class, which
      // has no gate fields. Moving the unique_ptr does not move the object, so the references stay
      // good for as long as service_ lives.
      gate_ = [raw = s.get()]() -> Gate { return {raw->purchaseCalls, raw->refuseWith, raw->hold, [raw] { raw->Release(); }}; };
      service_ = std::move(s);
    } else {
      service::local::docstore::DocumentStoreSettings documents;
      documents.dbPath = (dir_ / "db.db").string();
      documents.isMobilePlatform = false;
      auto s = std::make_unique<DocumentService>(documents, *db_, *prefs_, clock_, random_, *caches_, settings);
      gate_ = [raw = s.get()]() -> Gate { return {raw->purchaseCalls, raw->refuseWith, raw->hold, [raw] { raw->Release(); }}; };
      service_ = std::move(s);
    }
    languages_.Start();
  }

  // The order follows the raw pointers: the instance in the world points to the store and the
  // service, so the world goes first.
  void TearDown() override {
    world_.reset();
    store_.reset();
    service_.reset();
  }

  // The fields are references so that a write through a temporary, as in Service().hold = true,
  // changes the service itself. It also hides which of the two gate types is behind it.
  struct Gate {
    int& purchaseCalls;
    const char*& refuseWith;
    bool& hold;
    std::function<void()> release;
  };
  Gate Service() { return gate_(); }

  // A fresh start of the game: a new store on the same folder and a new instance, signed in.
  GameInstance& Start(bool signIn = true, store::ReceiptForm form = store::ReceiptForm::SignedPurchase) {
    // The old instance has to go before the store it points to is replaced further down.
    world_.reset();
    world_ = std::make_unique<platform::scene::World>(platform::scene::WorldSettings{.contentDir = QELVAR_CONTENT_DIR});
    store::TestStoreSettings settings;
    settings.productsFile = fs::path(QELVAR_CONTENT_DIR) / "store" / "products.json";
    // Each start uses the same folder, which is how a new store finds the purchases that an
    // earlier one left open.
    settings.folder = dir_ / "store";
    settings.receiptForm = form;
    store_ = std::make_unique<store::TestStore>(settings);
    store_->answer = store::TestStoreAnswer::Complete;
    SceneObject& root = world_->CreateObject("GameInstance");
    auto made = std::make_unique<GameInstance>();
    made->gameDatabase = db_.get();
    made->gameService = service_.get();
    made->preferences = &*prefs_;
    made->store = store_.get();
    // The scene names are emptied because this world holds just the objects made by hand here,
    // with no login or manage scene to go to.
    made->loginScene.clear();
    made->manageScene.clear();
    SceneObject& d = world_->CreateObject("Dialog", &root);
    auto& title = world_->CreateObject("Title", &d).AddComponent<platform::widgets::Text>();
    auto& content = world_->CreateObject("Content", &d).AddComponent<platform::widgets::Text>();
    // The texts are set before the dialog is attached. Attaching hands the ownership to the scene
    // object, so dialog_ and instance_ are plain pointers that last until the world is reset.
    auto dialog = std::make_unique<ui::UIMessageDialog>();
    dialog->textTitle = title.HandleAs<platform::widgets::Text>();
    dialog->titleContent = content.HandleAs<platform::widgets::Text>();
    dialog_ = &static_cast<ui::UIMessageDialog&>(d.AttachComponent(std::move(dialog), true));
    made->messageDialog = dialog_->HandleAs<ui::UIMessageDialog>();
    instance_ = &static_cast<GameInstance&>(root.AttachComponent(std::move(made), true));
    if (signIn) {
      // The same device id at each start signs in the same guest, so gems and open purchases add
      // up over the restarts. The name is filled in here because no dialog asks for it.
      service_->Call(service::op::GuestLogin{.deviceId = "device"}, [&](const service::PlayerResult& r) {
        r.player->profileName = "Buyer";
        instance_->OnGameServiceLogin(r);
      });
      store_->Pump();  // the store's start, then what it kept open
    }
    return *instance_;
  }

  // What the save holds, asked of the back end.
  int32_t SavedGems() {
    // The value is returned straight after the call, which works because the local back ends
    // answer before Call returns. A result of -1 means no answer or no such currency, as opposed
    // to a balance of 0.
    int32_t gems = -1;
    service_->Call(service::op::GetCurrencyList{}, [&](const service::CurrencyListResult& r) {
      for (const auto& currency : r.list)
        if (currency->dataId == "GEM") gems = currency->amount;
    });
    return gems;
  }
  // Reads what the game shows, without asking the back end. Comparing it with SavedGems tells
  // whether a grant reached both places.
  int32_t CachedGems() {
    auto gems = caches_->Currency("GEM");
    return gems ? gems->amount : -1;
  }

  // Buys the package and lets the store answer; the outcome told to the callback.
  std::optional<std::pair<bool, std::string>> Buy(const std::string& productId) {
    // Stays empty if the callback does not run, for example while the gate holds the call.
    // Comparing it with a pair then fails, so a lost answer cannot pass for a success.
    std::optional<std::pair<bool, std::string>> outcome;
    instance_->PurchaseCallback = [&](bool ok, const std::string& message) { outcome.emplace(ok, message); };
    // True does not mean bought: Purchase also returns true when it reports a failure through the
    // callback. The outcome has to be read from there.
    EXPECT_TRUE(instance_->Purchase(productId));
    store_->Pump();
    // The callback refers to a local variable of this function, so it must not outlive the call.
    instance_->PurchaseCallback = nullptr;
    return outcome;
  }

  // Declared first and so removed last, after the members that keep their files in it.
  support::TempFolder dir_{"purchase"};
  std::unique_ptr<data::GameDatabase> db_;
  std::unique_ptr<player::PlayerCaches> caches_;
  std::optional<platform::core::Preferences> prefs_;
  // The clock stands still unless a test moves it and the random source has a fixed seed, so each
  // run sees the same time and the same draws.
  platform::core::ManualClock clock_{platform::core::MillisecondsFromCivil(2026, 1, 1)};
  platform::core::RandomSource random_{5};
  std::unique_ptr<service::BaseGameService> service_;
  std::function<Gate()> gate_;
  i18n::LanguageManager languages_;
  std::unique_ptr<platform::scene::World> world_;
  std::unique_ptr<store::TestStore> store_;
  // Owned by world_; it points to nothing valid between the reset of the world and the end of
  // Start.
  GameInstance* instance_ = nullptr;
  ui::UIMessageDialog* dialog_ = nullptr;
};

TEST_P(PurchaseFlow, ABoughtPackageIsGrantedAndConfirmedOnce) {
  platform::core::LogCapture log({.silenceStderr = true});
  Start();
  ASSERT_TRUE(instance_->IsPurchasingInitialized());
  EXPECT_EQ(instance_->SellPrice("qelvar.gems_small"), "0.99 USD");
  // A new guest begins with 50 gems. The small package adds 100, hence 150 after the first
  // purchase and 250 after the second.
  EXPECT_EQ(CachedGems(), 50);

  EXPECT_EQ(Buy("qelvar.gems_small"), std::make_pair(true, std::string()));
  EXPECT_EQ(SavedGems(), 150);
  EXPECT_EQ(CachedGems(), 150) << "the header follows the cache";
  EXPECT_EQ(store_->Confirmations(), 1);
  EXPECT_TRUE(store_->PendingPurchases().empty());
  EXPECT_FALSE(instance_->PurchaseCallback) << "cleared on success too";

  // The next start offers nothing again; a second purchase is a new one.
  Start();
  // The gate outlives the restart, so a count that is still 1 shows that the new store offered
  // nothing to grant.
  EXPECT_EQ(Service().purchaseCalls, 1);
  EXPECT_EQ(Buy("qelvar.gems_small")->first, true);
  EXPECT_EQ(SavedGems(), 250);
  EXPECT_TRUE(log.Contains(platform::core::LogLevel::Info, "[IAP_PURCHASE] ProcessPurchase qelvar.gems_small"));
}

TEST_P(PurchaseFlow, ASignedTransactionIsHandedOverAsOneAndGrantedOnce) {
  platform::core::LogCapture log({.silenceStderr = true});
  // The receipt form decides which operation carries the purchase; the log line checked at the end
  // shows that it was the iOS one.
  Start(true, store::ReceiptForm::SignedTransaction);
  EXPECT_EQ(Buy("qelvar.gems_small"), std::make_pair(true, std::string()));
  EXPECT_EQ(SavedGems(), 150);
  EXPECT_EQ(store_->Confirmations(), 1);
  EXPECT_TRUE(log.Contains(platform::core::LogLevel::Info, "OpenIAPPackage_iOS"));
}

TEST_P(PurchaseFlow, ARefusedGrantStaysOpenAndIsGrantedOnceAtTheNextStart) {
  platform::core::LogCapture log({.silenceStderr = true});
  Start();
  // The gate refuses before the back end is reached. That leaves the balance at 50 and gives the
  // store no reason to confirm, so the purchase stays on its list.
  Service().refuseWith = service::GameServiceErrorCode::UNKNOW;
  EXPECT_EQ(Buy("qelvar.gems_small"), std::make_pair(false, std::string(service::GameServiceErrorCode::UNKNOW)));
  EXPECT_TRUE(dialog_->Object().ActiveSelf()) << "the error is shown";
  EXPECT_EQ(store_->PendingPurchases().size(), 1u);
  EXPECT_EQ(store_->Confirmations(), 0);
  EXPECT_EQ(SavedGems(), 50);

  // Lifted before the start, because Start itself pumps the store and the open purchase is handed
  // over then.
  Service().refuseWith = nullptr;
  Start();
  // The gems arrive without a new Buy, through the purchase that the store had kept.
  EXPECT_EQ(SavedGems(), 150);
  EXPECT_EQ(store_->Confirmations(), 1);
  EXPECT_TRUE(store_->PendingPurchases().empty());
  Start();
  EXPECT_EQ(SavedGems(), 150) << "granted once";
  // One refused call and one granted call. The last start added none, so the confirmation did
  // close the purchase.
  EXPECT_EQ(Service().purchaseCalls, 2);
}

TEST_P(PurchaseFlow, AGrantedPurchaseOfferedAgainGrantsNothingAndIsClosed) {
  platform::core::LogCapture log({.silenceStderr = true});
  Start();
  Service().hold = true;
  // The outcome is not looked at, as a held call gives none.
  Buy("qelvar.gems_small");
  ASSERT_EQ(store_->PendingPurchases().size(), 1u);
  // A copy, so that the same purchase can be delivered again after the store has dropped it from
  // its list.
  const store::PurchaseEvent purchase = store_->PendingPurchases()[0];
  // Delivered again while its call is open: not handed over a second time.
  EXPECT_EQ(instance_->ProcessPurchase(purchase), store::ProcessingResult::Pending);
  // The second delivery was recognised as the one already under way, otherwise the count would be
  // 2.
  EXPECT_EQ(Service().purchaseCalls, 1);
  Service().hold = false;
  Service().release();
  EXPECT_EQ(SavedGems(), 150);

  // The same receipt once more (a store delivering twice): success with nothing, and closed.
  EXPECT_EQ(instance_->ProcessPurchase(purchase), store::ProcessingResult::Pending);
  // With no call open any more the receipt does reach the back end again. The balance staying at
  // 150 shows that the back end, not the game instance, is what keeps a receipt from paying twice.
  EXPECT_EQ(Service().purchaseCalls, 2);
  EXPECT_EQ(SavedGems(), 150);
  EXPECT_EQ(CachedGems(), 150);
}

TEST_P(PurchaseFlow, UnreadableReceiptsAreReportedAndLeftOpenWithoutACall) {
  platform::core::LogCapture log({.silenceStderr = true});
  Start();
  const store::Product product = *store_->WithId("qelvar.gems_small");
  // The cases go from the outside in: no text, no JSON, no payload, a payload of the wrong type,
  // then payloads that are text but hold an incomplete object, a list or plain words. The last has
  // an error of its own, since it resembles neither receipt form.
  const std::pair<const char*, std::string> cases[] = {
      {"No receipt", ""},
      {"Invalid receipt", "not json"},
      {"Invalid receipt", R"({"Store":"TestStore"})"},
      {"Invalid receipt", R"({"Payload":7})"},
      {"Invalid receipt", R"({"Payload":"{\"json\":\"{}\"}"})"},
      {"Invalid receipt", R"({"Payload":"[1]"})"},
      {"Receipt form not supported", R"({"Payload":"plain words"})"},
  };
  for (const auto& [message, receipt] : cases) {
    // Several cases expect the same message, so a line left from the case before would hide one
    // that reported nothing.
    log.Clear();
    // The receipt is part of the transaction id, which keeps the cases from being taken for
    // repeats of one purchase.
    EXPECT_EQ(instance_->ProcessPurchase({product, "t-" + receipt, receipt}), store::ProcessingResult::Pending)
        << receipt;
    EXPECT_TRUE(log.Contains(platform::core::LogLevel::Error, message)) << receipt;
  }
  // This receipt has no payload either, yet the error looked for names the package.
  store::Product unknown = product;
  unknown.definition.id = "qelvar.nothing";
  EXPECT_EQ(instance_->ProcessPurchase({unknown, "t", "{}"}), store::ProcessingResult::Pending);
  EXPECT_TRUE(log.Contains(platform::core::LogLevel::Error, "Package not found"));
  // Checked once for all eight deliveries: none of them may reach the service.
  EXPECT_EQ(Service().purchaseCalls, 0);
  EXPECT_EQ(SavedGems(), 50);
}

TEST_P(PurchaseFlow, AStartedPurchaseWaitsForItsEndAndAStartWithoutAPlayerHandsNothingOver) {
  platform::core::LogCapture log({.silenceStderr = true});
  // Without a sign-in purchasing has not been set up, and the refusal comes through the callback
  // although Purchase returns true.
  Start(false);
  std::optional<std::string> failure;
  instance_->PurchaseCallback = [&](bool, const std::string& message) { failure = message; };
  EXPECT_TRUE(instance_->Purchase("qelvar.gems_small"));
  EXPECT_EQ(failure, "[IAP_PURCHASE]: FAIL. Not initialized.");

  Start();
  Service().hold = true;
  instance_->Purchase("qelvar.gems_small");
  failure.reset();
  // Set after the first purchase has begun, so a message that arrives now can only belong to the
  // second one.
  instance_->PurchaseCallback = [&](bool, const std::string& message) { failure = message; };
  instance_->Purchase("qelvar.starter_bundle");
  EXPECT_EQ(failure, "[IAP_PURCHASE]: FAIL. Purchase in progress");
  // The store delivers at this point. The single call is the first purchase, as the second was
  // turned away before it got to the store.
  store_->Pump();
  ASSERT_EQ(Service().purchaseCalls, 1);

  // The game closes with the call open; at the next start nobody has signed in yet.
  Service().hold = false;
  // The service survives Start, so without the logout it would still know the player and the next
  // start would not be one without a user.
  service_->Logout({});
  Start(false);
  // Called by hand because it is otherwise the sign-in that brings purchasing up. The store now
  // runs and offers what it kept, but with no player the purchase must stay open.
  instance_->SetupPurchasing();
  store_->Pump();
  EXPECT_EQ(Service().purchaseCalls, 1) << "nobody to grant it to";
  EXPECT_EQ(store_->PendingPurchases().size(), 1u);
  Start();
  EXPECT_EQ(SavedGems(), 150) << "granted to whoever signs in";
  EXPECT_TRUE(store_->PendingPurchases().empty());
}

// Runs each test of the fixture once for either back end; the name becomes the ending of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Backends, PurchaseFlow, ::testing::Values(Backend::Sqlite, Backend::DocumentStore),
                         [](const auto& info) { return info.param == Backend::Sqlite ? "Sqlite" : "DocumentStore"; });

// The receipt reader sees both forms through a store's own receipt texts.
TEST(StoreReceipt, ReadsBothFormsAsAStoreWritesThem) {
  // Receipts are written by the store's own functions and read back, so writer and reader are held
  // to the same format. The data and the signature must come out unchanged.
  const store::ReceiptPayload purchase =
      store::ReadReceipt(store::SignedPurchaseReceipt("TestStore", "t", R"({"a":1})", "c2ln"));
  EXPECT_EQ(purchase.form, store::ReceiptForm::SignedPurchase);
  EXPECT_EQ(purchase.data, R"({"a":1})");
  EXPECT_EQ(purchase.signature, "c2ln");
  const store::ReceiptPayload transaction =
      store::ReadReceipt(store::SignedTransactionReceipt("TestStore", "t", "aGVh.cGF5.c2ln"));
  EXPECT_EQ(transaction.form, store::ReceiptForm::SignedTransaction);
  EXPECT_EQ(transaction.data, "aGVh.cGF5.c2ln");
  // The text ends in a dot, so its third part, the signature, is empty. It has the shape of a
  // signed transaction but must not be accepted as one.
  EXPECT_EQ(store::ReadReceipt(store::SignedTransactionReceipt("TestStore", "t", "aGVh.cGF5.")).form,
            store::ReceiptForm::Unsupported)
      << "an unsigned JWS";
}

}  // namespace
}  // namespace qelvar::app
