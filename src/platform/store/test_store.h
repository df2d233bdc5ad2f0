#pragma once
// The desktop test store: sells the products of a file, completes or fails each
// purchase at will (a setting, or the question it asks through onAsk), and
// signs its receipts with the test keys of its folder. A processed purchase is
// written to that folder before the game hears of it and stays there until the
// game confirms it, so a purchase survives a crash and is offered again at the
// next start.

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/store.h"
#include "platform/store/store_receipt.h"
#include "platform/store/test_store_keys.h"

namespace qelvar::platform::store {

struct TestStoreSettings {
  // The products: {"products":[{"id","type","storeIds":{store: id},"title","description","price","currency"}]}.
  std::filesystem::path productsFile;
  // Its keys (keys/) and its open purchases (pending-purchases.json).
  std::filesystem::path folder;
  // The form of its receipts: a signed purchase or a signed transaction.
  ReceiptForm receiptForm = ReceiptForm::SignedPurchase;
  // The package name its purchases carry (the bundle id of its transactions).
  std::string packageName = "org.qelvar.test";
  // For the crash tests alone: when set, a confirmation first writes the
  // transaction id to this file and then waits for ever, so that the test can
  // kill the game between the grant and the confirmation.
  std::filesystem::path holdBeforeConfirm;
};

enum class TestStoreAnswer { Ask, Complete, Fail };

class TestStore : public Store {
 public:
  static constexpr const char* kStoreName = "TestStore";

  explicit TestStore(TestStoreSettings settings);

  // How a purchase request is answered. Ask: onAsk decides (and, without one, the purchase completes).
  TestStoreAnswer answer = TestStoreAnswer::Ask;
  PurchaseFailureReason failReason = PurchaseFailureReason::UserCancelled;
  std::function<void(const Product& product, std::function<void(bool buy)> decide)> onAsk;

  const std::vector<CatalogEntry>& Catalog() const override { return catalog_; }
  void Initialize(std::vector<ProductDefinition> products, StoreListener& listener) override;
  bool IsInitialized() const override { return initialized_; }
  const std::vector<Product>& Products() const override { return products_; }
  void InitiatePurchase(const std::string& productId) override;
  void ConfirmPendingPurchase(const PurchaseEvent& purchase) override;
  void Pump() override;

  // The purchases processed and not yet confirmed, as kept in the folder.
  const std::vector<PurchaseEvent>& PendingPurchases() const { return pending_; }
  // How many purchases the game confirmed in this run.
  int Confirmations() const { return confirmations_; }
  // Why the products file or the keys could not be read; empty when they could.
  const std::string& SetupError() const { return setupError_; }
  static std::filesystem::path PendingFile(const std::filesystem::path& folder);

 private:
  void Complete(const Product& product);
  void Deliver(const PurchaseEvent& purchase);
  bool SavePending();

  TestStoreSettings settings_;
  std::vector<CatalogEntry> catalog_;
  std::vector<Product> offered_;  // every product of the file, with its price
  std::vector<Product> products_;
  std::vector<PurchaseEvent> pending_;
  std::optional<TestStoreKeys> keys_;
  std::string setupError_;
  StoreListener* listener_ = nullptr;
  bool initialized_ = false;
  std::deque<std::function<void()>> events_;
  int confirmations_ = 0;
};

}  // namespace qelvar::platform::store
