#pragma once
// Test store keys and receipts signed with them: an RSA key as the Play key, an
// EC root, intermediate and leaf as the Apple chain. A test server trusts them.

#include <string>

#include <nlohmann/json.hpp>

#include "server/receipt_verifier.h"

namespace qelvar::server::testing {

struct AppleChainOptions {
  bool leafExtension = true;
  bool intermediateExtension = true;
  bool otherRoot = false;  // signed up to a root the server does not trust
};

class TestStore {
 public:
  TestStore();
  ~TestStore();
  TestStore(const TestStore&) = delete;
  TestStore& operator=(const TestStore&) = delete;

  // What a server configured for this store trusts.
  ReceiptSettings Settings() const;

  // A Google purchase's signed data and its base64 signature.
  std::pair<std::string, std::string> GooglePurchase(const nlohmann::json& purchase) const;
  // An Apple signed transaction (compact JWS with its x5c chain).
  std::string AppleTransaction(const nlohmann::json& payload, const AppleChainOptions& options = {}) const;

  static constexpr const char* kBundleId = "org.qelvar.test";
  static constexpr const char* kPackage = "org.qelvar.test";

 private:
  struct Keys;
  Keys* keys_;
};

// The shared store of the test program.
const TestStore& SharedTestStore();

}  // namespace qelvar::server::testing
