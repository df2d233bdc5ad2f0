#pragma once
// The in-app purchase store as the game sees it: products with their ids, store
// ids, type and price text; a purchase started by product id and answered later
// by one of four notifications to the listener; a processed purchase left
// pending until the game confirms it. The desktop test store (test_store.h) is
// the one implementation the game ships with.

#include <string>
#include <vector>

namespace qelvar::platform::store {

enum class ProductType { Consumable, NonConsumable, Subscription };
const char* ProductTypeName(ProductType type);

// A product the game asks the store for: the id the game knows it by, with the
// ids it has in particular stores (store name, id), when they differ.
struct ProductDefinition {
  std::string id;
  ProductType type = ProductType::Consumable;
  std::vector<std::pair<std::string, std::string>> storeIds;
};

// An entry of the store's default product catalogue: what the game's build knows
// of a product before the store answers.
struct CatalogEntry {
  ProductDefinition definition;
  std::string title;
  std::string description;
};

// A product as the store knows it once it has initialised.
struct Product {
  ProductDefinition definition;
  std::string storeSpecificId;  // the id in this store
  std::string localizedTitle;
  std::string localizedDescription;
  std::string localizedPrice;  // a plain decimal number
  std::string isoCurrencyCode;
  bool availableToPurchase = false;
};

// A completed purchase as the store hands it over: the product, the store's
// transaction id and the receipt text (empty when the store gave none).
struct PurchaseEvent {
  Product product;
  std::string transactionId;
  std::string receipt;
};

enum class InitializationFailureReason { PurchasingUnavailable, NoProductsAvailable, AppNotKnown };
const char* InitializationFailureReasonName(InitializationFailureReason reason);

enum class PurchaseFailureReason {
  PurchasingUnavailable,
  ExistingPurchasePending,
  ProductUnavailable,
  SignatureInvalid,
  UserCancelled,
  PaymentDeclined,
  DuplicateTransaction,
  Unknown,
};
const char* PurchaseFailureReasonName(PurchaseFailureReason reason);

// Complete: the store may close the purchase now. Pending: it stays open until
// ConfirmPendingPurchase, and is offered again at the store's next start.
enum class ProcessingResult { Complete, Pending };

class Store;

class StoreListener {
 public:
  virtual ~StoreListener() = default;
  virtual void OnInitialized(Store& store) = 0;
  virtual void OnInitializeFailed(InitializationFailureReason reason) = 0;
  virtual ProcessingResult ProcessPurchase(const PurchaseEvent& purchase) = 0;
  virtual void OnPurchaseFailed(const Product& product, PurchaseFailureReason reason) = 0;
};

class Store {
 public:
  virtual ~Store() = default;

  // The default product catalogue of the game's build.
  virtual const std::vector<CatalogEntry>& Catalog() const = 0;
  // Starts the store with these products; the listener hears OnInitialized or
  // OnInitializeFailed later, then a ProcessPurchase for each purchase left
  // pending in an earlier run. The listener must outlive the store's use of it.
  virtual void Initialize(std::vector<ProductDefinition> products, StoreListener& listener) = 0;
  virtual bool IsInitialized() const = 0;
  // The products the store knows (empty before it has initialised).
  virtual const std::vector<Product>& Products() const = 0;
  const Product* WithId(const std::string& id) const;
  // Answered later by ProcessPurchase or OnPurchaseFailed.
  virtual void InitiatePurchase(const std::string& productId) = 0;
  // Closes a purchase the listener answered Pending.
  virtual void ConfirmPendingPurchase(const PurchaseEvent& purchase) = 0;
  // Delivers what the store has to tell; called once a frame.
  virtual void Pump() = 0;
};

}  // namespace qelvar::platform::store
