// The desktop test store: a purchase is kept in its folder from the moment it
// completes until the game confirms it, offered again at every start until
// then, and a damaged file of open purchases is set aside, never overwritten.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/store/store_receipt.h"
#include "platform/store/test_store.h"
#include "support/temp_folder.h"

namespace qelvar::platform::store {
namespace {

namespace fs = std::filesystem;

// Answers each purchase as told and records what the store said.
struct Listener : StoreListener {
  // Pending leaves a purchase open after ProcessPurchase returns, so a test has to close it with
  // ConfirmPendingPurchase or switch this to Complete.
  ProcessingResult answer = ProcessingResult::Pending;
  bool initialized = false;
  std::vector<InitializationFailureReason> initFailures;
  std::vector<PurchaseEvent> processed;
  std::vector<PurchaseFailureReason> failures;
  void OnInitialized(Store&) override { initialized = true; }
  void OnInitializeFailed(InitializationFailureReason reason) override { initFailures.push_back(reason); }
  ProcessingResult ProcessPurchase(const PurchaseEvent& purchase) override {
    processed.push_back(purchase);
    return answer;
  }
  void OnPurchaseFailed(const Product&, PurchaseFailureReason reason) override { failures.push_back(reason); }
};

class TestStoreTest : public ::testing::Test {
 protected:
  // Stands for a start of the game. Calling it again destroys the previous store and builds a new
  // one on the same folder, so whatever the new store knows of earlier purchases was read from
  // disk.
  TestStore& Start() {
    TestStoreSettings settings;
    settings.productsFile = fs::path(QELVAR_CONTENT_DIR) / "store" / "products.json";
    settings.folder = folder_ / "store";
    store_.emplace(settings);
    // Set after each emplace because the new store does not inherit the answer a test gave the old
    // one.
    store_->answer = TestStoreAnswer::Complete;
    // Clears what the previous start recorded, so anything found in the listener afterwards comes
    // from this start or later. It has to happen before Initialize and Pump, or their events would
    // be wiped.
    listener_ = Listener{};
    store_->Initialize({{"qelvar.gems_small", ProductType::Consumable, {}}}, listener_);
    // Start and Buy both pump before they return, so a test can check the listener right after
    // calling them.
    store_->Pump();
    return *store_;
  }
  void Buy(const std::string& id) {
    store_->InitiatePurchase(id);
    store_->Pump();
  }

  // Declared before the store, so it is destroyed after it and the folder object outlives the
  // store that works in it.
  support::TempFolder folder_{"test-store"};
  std::optional<TestStore> store_;
  Listener listener_;
};

TEST_F(TestStoreTest, APurchaseStaysUntilConfirmedAndIsOfferedAtEveryStartUntilThen) {
  TestStore& store = Start();
  ASSERT_TRUE(listener_.initialized);
  ASSERT_EQ(store.Products().size(), 1u) << "only the products asked for";
  EXPECT_EQ(store.Products()[0].localizedPrice, "0.99");
  Buy("qelvar.gems_small");
  ASSERT_EQ(listener_.processed.size(), 1u);
  // Copied, because the next Start replaces the listener and with it the vector this event sits
  // in.
  const PurchaseEvent bought = listener_.processed[0];
  EXPECT_EQ(ReadReceipt(bought.receipt).form, ReceiptForm::SignedPurchase);
  // The listener answered Pending, so the first purchase is still open and a second one of the
  // same product is refused.
  Buy("qelvar.gems_small");
  EXPECT_EQ(listener_.failures, std::vector{PurchaseFailureReason::ExistingPurchasePending});

  // From here on the test goes through store_ rather than the reference taken above, since Start
  // has replaced the store.
  Start();
  ASSERT_EQ(listener_.processed.size(), 1u) << "offered again at the next start";
  EXPECT_EQ(listener_.processed[0].transactionId, bought.transactionId);
  // The receipt must come back unchanged, which means it is stored with the purchase and not
  // signed afresh at each start.
  EXPECT_EQ(listener_.processed[0].receipt, bought.receipt);
  store_->ConfirmPendingPurchase(bought);
  EXPECT_EQ(store_->Confirmations(), 1);
  store_->ConfirmPendingPurchase(bought);
  EXPECT_EQ(store_->Confirmations(), 1) << "a purchase closes once";

  // The confirmation has to reach the disk too. If it only changed memory, this start would offer
  // the purchase once more.
  Start();
  EXPECT_TRUE(listener_.processed.empty());
  // Answered complete at once: closed without a confirmation.
  listener_.answer = ProcessingResult::Complete;
  Buy("qelvar.gems_small");
  EXPECT_TRUE(store_->PendingPurchases().empty());
}

TEST_F(TestStoreTest, FailuresAreToldWithTheirReason) {
  TestStore& store = Start();
  Buy("qelvar.starter_bundle");  // in the file, not asked for
  store.answer = TestStoreAnswer::Fail;
  store.failReason = PurchaseFailureReason::PaymentDeclined;
  Buy("qelvar.gems_small");
  store.answer = TestStoreAnswer::Ask;
  // The decision is given at once, inside the callback. False ends the purchase as UserCancelled.
  store.onAsk = [](const Product&, std::function<void(bool)> decide) { decide(false); };
  Buy("qelvar.gems_small");
  // One reason for each Buy above, in the same order.
  EXPECT_EQ(listener_.failures, (std::vector{PurchaseFailureReason::ProductUnavailable,
                                             PurchaseFailureReason::PaymentDeclined,
                                             PurchaseFailureReason::UserCancelled}));
  EXPECT_TRUE(listener_.processed.empty());
}

TEST_F(TestStoreTest, ADamagedFileOfOpenPurchasesIsSetAside) {
  core::LogCapture log({.silenceStderr = true});
  // The folder is made by hand because the damaged file must be in place before the first store
  // starts.
  fs::create_directories(folder_ / "store");
  // A list cut off in the middle of its first entry, as a broken write might leave it.
  ASSERT_TRUE(core::WriteFileAtomically(TestStore::PendingFile(folder_ / "store"), "[{\"productId\":"));
  Start();
  EXPECT_EQ(core::ReadTextFile(folder_ / "store" / "pending-purchases.damaged.json"), "[{\"productId\":");
  Buy("qelvar.gems_small");
  Start();
  // The second Start reset the listener, so this one purchase was read back from the new file and
  // is not the event that Buy delivered.
  EXPECT_EQ(listener_.processed.size(), 1u) << "new purchases are kept all the same";
}

TEST(TestStoreSetup, AStoreWithoutProductsFailsToStart) {
  core::LogCapture log({.silenceStderr = true});
  const support::TempFolder folder("test-store");
  Listener listener;
  TestStoreSettings settings;
  settings.productsFile = folder / "missing.json";
  settings.folder = folder.path();
  TestStore store(settings);
  // The missing product file is already known after construction. The listener hears of it through
  // Initialize and Pump.
  EXPECT_NE(store.SetupError(), "");
  store.Initialize({{"qelvar.gems_small", ProductType::Consumable, {}}}, listener);
  store.Pump();
  EXPECT_FALSE(store.IsInitialized());
  EXPECT_EQ(listener.initFailures, std::vector{InitializationFailureReason::NoProductsAvailable});
}

}  // namespace
}  // namespace qelvar::platform::store
