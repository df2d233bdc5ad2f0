/*
 * Turns the store's enums into fixed names and finds a product by its game id. The names equal the
 * enumerators' spelling, and the test store compares the type text of its products file with
 * ProductTypeName, so changing a string there changes which files it accepts.
 */
#include "platform/store/store.h"

namespace qelvar::platform::store {

const char* ProductTypeName(ProductType type) {
  switch (type) {
    case ProductType::Consumable: return "Consumable";
    case ProductType::NonConsumable: return "NonConsumable";
    case ProductType::Subscription: return "Subscription";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new one is not handled.
  return "Consumable";
}

const char* InitializationFailureReasonName(InitializationFailureReason reason) {
  switch (reason) {
    case InitializationFailureReason::PurchasingUnavailable: return "PurchasingUnavailable";
    case InitializationFailureReason::NoProductsAvailable: return "NoProductsAvailable";
    case InitializationFailureReason::AppNotKnown: return "AppNotKnown";
  }
  return "PurchasingUnavailable";
}

const char* PurchaseFailureReasonName(PurchaseFailureReason reason) {
  switch (reason) {
    case PurchaseFailureReason::PurchasingUnavailable: return "PurchasingUnavailable";
    case PurchaseFailureReason::ExistingPurchasePending: return "ExistingPurchasePending";
    case PurchaseFailureReason::ProductUnavailable: return "ProductUnavailable";
    case PurchaseFailureReason::SignatureInvalid: return "SignatureInvalid";
    case PurchaseFailureReason::UserCancelled: return "UserCancelled";
    case PurchaseFailureReason::PaymentDeclined: return "PaymentDeclined";
    case PurchaseFailureReason::DuplicateTransaction: return "DuplicateTransaction";
    case PurchaseFailureReason::Unknown: return "Unknown";
  }
  return "Unknown";
}

// Searches in order and returns the first match, or null. The pointer leads into the list behind
// Products(), so it must not be kept once that list is rebuilt.
const Product* Store::WithId(const std::string& id) const {
  for (const Product& product : Products())
    if (product.definition.id == id) return &product;
  return nullptr;
}

}  // namespace qelvar::platform::store
