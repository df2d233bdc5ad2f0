#pragma once
// A store receipt as the game reads it before handing it to the service: a JSON
// object whose "Payload" is either a signed purchase (a JSON object with the
// "json" text the store signed and its base64 "signature") or a signed
// transaction (a compact JWS). The receipt comes from outside the game, so
// anything else is refused with a reason rather than trusted.

#include <string>
#include <string_view>

namespace qelvar::platform::store {

enum class ReceiptForm {
  SignedPurchase,     // "json" and "signature": the Android operation
  SignedTransaction,  // a compact JWS: the iOS operation
  Invalid,            // not a JSON object with a "Payload" text, or a broken signed purchase
  Unsupported,        // a payload of neither form
};

struct ReceiptPayload {
  ReceiptForm form = ReceiptForm::Invalid;
  std::string data;       // the signed purchase's "json", or the whole JWS
  std::string signature;  // the signed purchase's "signature"
};

ReceiptPayload ReadReceipt(std::string_view receipt);

// The receipt text of each form, as a store hands it over.
std::string SignedPurchaseReceipt(std::string_view store, std::string_view transactionId, std::string_view json,
                                  std::string_view signature);
std::string SignedTransactionReceipt(std::string_view store, std::string_view transactionId, std::string_view jws);

}  // namespace qelvar::platform::store
