/*
 * Runs a store out of local files, with its answers queued as events and handed to the listener
 * from Pump. Initialize matches the products asked for with those of the file, reloads open
 * purchases and queues the start. InitiatePurchase queues a failure or a completion; Complete
 * signs a receipt, saves the purchase and passes it to Deliver. The purchase leaves pending_ when
 * the listener answers Complete or later calls ConfirmPendingPurchase, and the file is rewritten
 * after such changes.
 */
#include "platform/store/test_store.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/core/files.h"
#include "platform/core/guid.h"
#include "platform/core/log.h"

namespace qelvar::platform::store {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Compares with the exact, case-sensitive names of ProductTypeName.
std::optional<ProductType> TypeNamed(const std::string& name) {
  for (ProductType type : {ProductType::Consumable, ProductType::NonConsumable, ProductType::Subscription})
    if (name == ProductTypeName(type)) return type;
  return std::nullopt;
}

// A missing member and one that is not a string both read as empty, so callers need one test for
// either.
std::string Text(const json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The products of the file, or the reason it cannot be read.
std::string ReadProducts(const fs::path& file, std::vector<CatalogEntry>& catalog, std::vector<Product>& offered) {
  std::string error;
  const std::optional<std::string> text = core::ReadTextFile(file, &error);
  if (!text) return "the products file cannot be read: " + error;
  const json parsed = json::parse(*text, nullptr, false);
  // The contains test has to come first: operator[] on a const object must not be given a missing
  // key.
  const json* list = parsed.is_object() && parsed.contains("products") ? &parsed["products"] : nullptr;
  if (!list || !list->is_array()) return "the products file has no list of products";
  for (const json& entry : *list) {
    // One bad entry refuses the whole file. Entries before it are already in the output lists,
    // which is why the constructor clears both on an error.
    if (!entry.is_object() || Text(entry, "id").empty()) return "a product of the file has no id";
    std::optional<ProductType> type = TypeNamed(entry.value("type", std::string("Consumable")));
    if (!type) return "the product " + Text(entry, "id") + " has an unknown type";
    ProductDefinition definition{Text(entry, "id"), *type, {}};
    if (auto ids = entry.find("storeIds"); ids != entry.end() && ids->is_object()) {
      for (const auto& [store, id] : ids->items())
        if (id.is_string()) definition.storeIds.emplace_back(store, id.get<std::string>());
    }
    catalog.push_back({definition, Text(entry, "title"), Text(entry, "description")});
    Product product;
    product.definition = definition;
    // The game's id serves as the store id unless storeIds names this store: "coins" with
    // {"TestStore": "coins_t"} is sold as "coins_t".
    product.storeSpecificId = definition.id;
    for (const auto& [store, id] : definition.storeIds)
      if (store == TestStore::kStoreName) product.storeSpecificId = id;
    product.localizedTitle = Text(entry, "title");
    product.localizedDescription = Text(entry, "description");
    product.localizedPrice = Text(entry, "price");
    product.isoCurrencyCode = Text(entry, "currency");
    product.availableToPurchase = entry.value("available", true);
    offered.push_back(std::move(product));
  }
  return {};
}

json PendingJson(const PurchaseEvent& purchase) {
  return {{"productId", purchase.product.definition.id},
          {"transactionId", purchase.transactionId},
          {"receipt", purchase.receipt}};
}

int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

fs::path TestStore::PendingFile(const fs::path& folder) { return folder / "pending-purchases.json"; }

TestStore::TestStore(TestStoreSettings settings) : settings_(std::move(settings)) {
  setupError_ = ReadProducts(settings_.productsFile, catalog_, offered_);
  if (!setupError_.empty()) {
    core::LogWarning("Test store: " + setupError_);
    catalog_.clear();
    offered_.clear();
  }
}

// Calls nothing on the listener directly: success and both failures are queued and heard at a
// later Pump. Once loaded, the keys are kept for later calls; if loading failed, the next call
// tries again.
void TestStore::Initialize(std::vector<ProductDefinition> products, StoreListener& listener) {
  listener_ = &listener;
  std::string error;
  if (!keys_) keys_ = TestStoreKeys::InFolder(settings_.folder / "keys", &error);
  if (!keys_) {
    setupError_ = "the test keys: " + error;
    events_.emplace_back([this] { listener_->OnInitializeFailed(InitializationFailureReason::PurchasingUnavailable); });
    return;
  }
  products_.clear();
  for (const ProductDefinition& asked : products) {
    auto it = std::find_if(offered_.begin(), offered_.end(),
                           [&](const Product& p) { return p.definition.id == asked.id; });
    // A product asked for but not in the file is left out without a message; it is a failure only
    // when none remain.
    if (it == offered_.end()) continue;
    Product product = *it;
    // Title, price, store id and availability come from the file, but the definition is the one
    // the game passed in.
    product.definition = asked;
    products_.push_back(std::move(product));
  }
  if (products_.empty()) {
    events_.emplace_back([this] { listener_->OnInitializeFailed(InitializationFailureReason::NoProductsAvailable); });
    return;
  }
  // The purchases an earlier run left open, as the folder keeps them.
  pending_.clear();
  if (std::optional<std::string> text = core::ReadTextFile(PendingFile(settings_.folder))) {
    const json kept = json::parse(*text, nullptr, false);
    if (!kept.is_array()) {
      // Set aside, not overwritten: it may hold a purchase paid for.
      std::error_code ec;
      fs::copy_file(PendingFile(settings_.folder), settings_.folder / "pending-purchases.damaged.json",
                    fs::copy_options::overwrite_existing, ec);
      core::LogError("Test store: the pending purchases file is damaged; it is kept as pending-purchases.damaged.json");
    }
    for (const json& entry : kept.is_array() ? kept : json::array()) {
      const Product* product = entry.is_object() ? WithId(Text(entry, "productId")) : nullptr;
      if (!product) continue;
      pending_.push_back({*product, Text(entry, "transactionId"), Text(entry, "receipt")});
    }
  }
  // The flag is set before OnInitialized, so the listener can start a purchase from inside that
  // call. Open purchases follow it, in the order they were kept.
  events_.emplace_back([this] {
    initialized_ = true;
    listener_->OnInitialized(*this);
    // Walks a copy, because Deliver and a confirmation made by the listener both erase from
    // pending_.
    for (const PurchaseEvent& purchase : std::vector<PurchaseEvent>(pending_)) Deliver(purchase);
  });
}

// Checks the request in order: store started, product on sale, no open purchase of the same
// product. The first check that fails decides the reason. The answer setting is read now, not when
// the event runs.
void TestStore::InitiatePurchase(const std::string& productId) {
  const Product* found = initialized_ ? WithId(productId) : nullptr;
  // OnPurchaseFailed needs a product even for an unknown id, so one is made up that carries just
  // the id asked for.
  Product product = found ? *found : Product{{productId, ProductType::Consumable, {}}, productId, {}, {}, {}, {}, false};
  // Captures the product by value, since the event runs later and products_ may have been rebuilt
  // by then.
  auto fail = [this, product](PurchaseFailureReason reason) {
    events_.emplace_back([this, product, reason] { listener_->OnPurchaseFailed(product, reason); });
  };
  // Before the first Initialize there is nobody to answer, so the request is dropped.
  if (!listener_) return;
  if (!initialized_) return fail(PurchaseFailureReason::PurchasingUnavailable);
  if (!found || !found->availableToPurchase) return fail(PurchaseFailureReason::ProductUnavailable);
  if (std::any_of(pending_.begin(), pending_.end(),
                  [&](const PurchaseEvent& p) { return p.product.definition.id == productId; }))
    return fail(PurchaseFailureReason::ExistingPurchasePending);
  switch (answer) {
    case TestStoreAnswer::Complete:
      events_.emplace_back([this, product] { Complete(product); });
      return;
    case TestStoreAnswer::Fail:
      return fail(failReason);
    case TestStoreAnswer::Ask:
      if (!onAsk) {
        events_.emplace_back([this, product] { Complete(product); });
        return;
      }
      // The decision may come during this call or long after it, as the callback holds its own
      // copies. Either way its result is queued, so the listener still hears it from Pump.
      onAsk(product, [this, product, fail](bool buy) {
        if (buy) {
          events_.emplace_back([this, product] { Complete(product); });
        } else {
          fail(PurchaseFailureReason::UserCancelled);
        }
      });
      return;
  }
}

// Runs as a queued event. The new GUID serves as transaction id and, in the signed purchase form,
// as purchase token; Deliver and ConfirmPendingPurchase find the purchase by it.
void TestStore::Complete(const Product& product) {
  PurchaseEvent purchase{product, core::NewGuid(), {}};
  if (settings_.receiptForm == ReceiptForm::SignedTransaction) {
    const json payload = {{"bundleId", settings_.packageName}, {"environment", "Sandbox"},
                          {"productId", product.storeSpecificId}, {"transactionId", purchase.transactionId},
                          {"purchaseDate", NowMilliseconds()}};
    purchase.receipt = SignedTransactionReceipt(kStoreName, purchase.transactionId, keys_->SignApple(payload.dump()));
  } else {
    // Dumped once and kept as text, so that the signature and the receipt cover the very same
    // characters.
    const std::string data = json{{"packageName", settings_.packageName}, {"productId", product.storeSpecificId},
                                  {"purchaseTime", NowMilliseconds()}, {"purchaseState", 0},
                                  {"purchaseToken", purchase.transactionId}}
                                 .dump();
    purchase.receipt = SignedPurchaseReceipt(kStoreName, purchase.transactionId, data, keys_->SignGoogle(data));
  }
  // Kept before the game hears of it: a purchase paid for is never lost.
  pending_.push_back(purchase);
  if (!SavePending()) {
    // Undoes the push so that memory agrees with the file; the listener then hears a failure
    // instead of a purchase that would not survive a restart.
    pending_.pop_back();
    listener_->OnPurchaseFailed(product, PurchaseFailureReason::Unknown);
    return;
  }
  Deliver(purchase);
}

void TestStore::Deliver(const PurchaseEvent& purchase) {
  if (listener_->ProcessPurchase(purchase) == ProcessingResult::Pending) return;
  // Searched for after the listener has returned, since it may have changed pending_, even
  // confirmed this very purchase, in which case nothing is left to do.
  auto it = std::find_if(pending_.begin(), pending_.end(),
                         [&](const PurchaseEvent& p) { return p.transactionId == purchase.transactionId; });
  if (it == pending_.end()) return;
  pending_.erase(it);
  SavePending();
}

void TestStore::ConfirmPendingPurchase(const PurchaseEvent& purchase) {
  auto it = std::find_if(pending_.begin(), pending_.end(),
                         [&](const PurchaseEvent& p) { return p.transactionId == purchase.transactionId; });
  // A purchase that is unknown or already closed is ignored, so confirming twice does not count
  // twice.
  if (it == pending_.end()) return;
  if (!settings_.holdBeforeConfirm.empty()) {
    // Comes before the erase, so a game killed during the wait still has the purchase in its
    // pending file.
    core::WriteFileAtomically(settings_.holdBeforeConfirm, purchase.transactionId);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  pending_.erase(it);
  if (SavePending()) ++confirmations_;
}

// Rewrites the whole list each time. The result of creating the folder is not looked at, because a
// missing folder shows up as a failed write just below.
bool TestStore::SavePending() {
  json list = json::array();
  for (const PurchaseEvent& purchase : pending_) list.push_back(PendingJson(purchase));
  std::error_code ec;
  fs::create_directories(settings_.folder, ec);
  std::string error;
  if (core::WriteFileAtomically(PendingFile(settings_.folder), list.dump(1), &error, 0600)) return true;
  core::LogError("Test store: the pending purchases cannot be saved: " + error);
  return false;
}

void TestStore::Pump() {
  std::deque<std::function<void()>> due;
  // Takes the queue away before running it, since handlers may add events and that would
  // invalidate the loop's iterators. What they add waits for the next Pump: a purchase started in
  // OnInitialized is answered one call later.
  due.swap(events_);
  for (auto& event : due) event();
}

}  // namespace qelvar::platform::store
