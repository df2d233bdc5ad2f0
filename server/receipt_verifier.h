#pragma once
// Checks of store receipts before anything of them is trusted: an Apple signed
// transaction (compact JWS, ES256, an x5c chain up to the configured root) and
// a Google purchase (SHA1withRSA over the signed bytes, the configured key).

#include <optional>
#include <string>

namespace qelvar::server {

struct ReceiptSettings {
  std::string appleRootCertificate;  // PEM text of the only trust anchor; empty: Apple receipts are refused
  std::string appleBundleId;
  std::string appleEnvironment = "Production";
  std::string googlePublicKey;  // base64 DER (SubjectPublicKeyInfo); empty: Google purchases are refused
  std::string googlePackageName;
};

struct VerifiedPurchase {
  std::string transactionKey;  // "apple:" + transactionId, or "google:" + purchaseToken
  std::string productId;
};

class ReceiptVerifier {
 public:
  explicit ReceiptVerifier(ReceiptSettings settings) : settings_(std::move(settings)) {}

  // None, with the reason (for the log; it names no secret), when any check fails.
  std::optional<VerifiedPurchase> VerifyApple(const std::string& receipt, std::string& why) const;
  std::optional<VerifiedPurchase> VerifyGoogle(const std::string& signedData, const std::string& signature,
                                               std::string& why) const;

 private:
  ReceiptSettings settings_;
};

}  // namespace qelvar::server
