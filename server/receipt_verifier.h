#pragma once
// Checks of store receipts before anything of them is trusted: an Apple signed
// transaction (compact JWS, ES256, an x5c chain up to the configured root, the
// only trust anchor) and a Google purchase (SHA1withRSA over the exact bytes
// received, with the configured key). The root and the key are read once, when
// the verifier is made.

#include <memory>
#include <optional>
#include <string>

namespace qelvar::server {

struct ReceiptSettings {
  // The text of the root certificate file, PEM or DER; empty: every Apple receipt is refused.
  std::string appleRoot;
  std::string appleBundleId;
  std::string appleEnvironment = "Production";  // "Sandbox" or "Production"
  // The Play public key: base64 DER (SubjectPublicKeyInfo, as the store shows it)
  // or PEM; empty: every Google purchase is refused.
  std::string googleKey;
  std::string googlePackageName;
};

struct VerifiedPurchase {
  std::string transactionKey;  // "apple:" + transactionId, or "google:" + purchaseToken
  std::string productId;
};

class ReceiptVerifier {
 public:
  explicit ReceiptVerifier(ReceiptSettings settings);
  ~ReceiptVerifier();
  ReceiptVerifier(const ReceiptVerifier&) = delete;
  ReceiptVerifier& operator=(const ReceiptVerifier&) = delete;

  // Why a server must not start with these settings: a root or key that cannot
  // be read, an unknown environment, or the production environment with a root
  // of a test store (whose private key lies in every test store's folder).
  // Empty when they are sound.
  const std::string& SetupError() const { return setupError_; }

  // None, with the reason (for the log; it names no secret), when any check fails.
  std::optional<VerifiedPurchase> VerifyApple(const std::string& receipt, std::string& why) const;
  std::optional<VerifiedPurchase> VerifyGoogle(const std::string& signedData, const std::string& signature,
                                               std::string& why) const;

 private:
  struct Trust;
  ReceiptSettings settings_;
  std::unique_ptr<Trust> trust_;
  std::string setupError_;
};

}  // namespace qelvar::server
