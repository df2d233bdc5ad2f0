/*
 * Sorts a receipt into one of the forms by its shape and writes receipts of the two signed forms.
 * Reading tries the payload as a compact JWS first, then as JSON text holding a purchase and its
 * signature. Signatures are carried along here, not verified.
 */
#include "platform/store/store_receipt.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace qelvar::platform::store {

using nlohmann::json;

namespace {

bool IsBase64UrlPart(std::string_view part) {
  return !part.empty() && std::all_of(part.begin(), part.end(), [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// Three base64url parts; the signature is never empty (an unsigned JWS is no receipt).
bool IsCompactJws(std::string_view text) {
  const size_t first = text.find('.');
  if (first == std::string_view::npos) return false;
  const size_t second = text.find('.', first + 1);
  // Exactly two dots are allowed. For "aa.bb.cc" they stand at 2 and 5, so the middle part starts
  // at 3 and has 5 - 2 - 1 = 2 characters.
  if (second == std::string_view::npos || text.find('.', second + 1) != std::string_view::npos) return false;
  return IsBase64UrlPart(text.substr(0, first)) && IsBase64UrlPart(text.substr(first + 1, second - first - 1)) &&
         IsBase64UrlPart(text.substr(second + 1));
}

// The pointer leads into the JSON object, so that object must outlive it; ReadReceipt copies the
// text before its locals go.
const std::string* TextMember(const json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

ReceiptPayload ReadReceipt(std::string_view receipt) {
  ReceiptPayload out;
  const json parsed = json::parse(receipt, nullptr, false);
  const std::string* payload = parsed.is_object() ? TextMember(parsed, "Payload") : nullptr;
  if (!payload) return out;
  if (IsCompactJws(*payload)) {
    out.form = ReceiptForm::SignedTransaction;
    out.data = *payload;
    return out;
  }
  const json inner = json::parse(*payload, nullptr, false);
  // Text that is not JSON is Unsupported, while JSON lacking either text member falls through to
  // the default, Invalid.
  if (inner.is_discarded()) {
    out.form = ReceiptForm::Unsupported;
    return out;
  }
  const std::string* data = inner.is_object() ? TextMember(inner, "json") : nullptr;
  const std::string* signature = inner.is_object() ? TextMember(inner, "signature") : nullptr;
  if (!data || !signature) return out;
  out.form = ReceiptForm::SignedPurchase;
  out.data = *data;
  out.signature = *signature;
  return out;
}

std::string SignedPurchaseReceipt(std::string_view store, std::string_view transactionId, std::string_view data,
                                  std::string_view signature) {
  // The payload is dumped to text and stored as a string inside the outer object. Parsing twice
  // gives data back character for character, which the signature over it depends on.
  const json payload = {{"json", data}, {"signature", signature}};
  return json{{"Store", store}, {"TransactionID", transactionId}, {"Payload", payload.dump()}}.dump();
}

std::string SignedTransactionReceipt(std::string_view store, std::string_view transactionId, std::string_view jws) {
  return json{{"Store", store}, {"TransactionID", transactionId}, {"Payload", jws}}.dump();
}

}  // namespace qelvar::platform::store
