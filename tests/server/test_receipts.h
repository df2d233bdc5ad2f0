#pragma once
// Receipts of a test store for the server tests: signed with the keys of the
// desktop test store (made fresh for the test program), which a test server is
// configured to trust.

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/store/test_store_keys.h"
#include "server/receipt_verifier.h"

namespace qelvar::server::testing {

using AppleChainOptions = platform::store::AppleChainOptions;

class TestStore {
 public:
  TestStore() : keys_(platform::store::TestStoreKeys::Make()) {}

  // What a server configured for this store trusts.
  ReceiptSettings Settings() const;
  const platform::store::TestStoreKeys& Keys() const { return keys_; }

  // A Google purchase's signed data and its base64 signature.
  std::pair<std::string, std::string> GooglePurchase(const nlohmann::json& purchase) const;
  // An Apple signed transaction (compact JWS with its x5c chain).
  std::string AppleTransaction(const nlohmann::json& payload, const AppleChainOptions& options = {}) const;

  static constexpr const char* kBundleId = "org.qelvar.test";
  static constexpr const char* kPackage = "org.qelvar.test";

 private:
  platform::store::TestStoreKeys keys_;
};

// The shared store of the test program.
const TestStore& SharedTestStore();

}  // namespace qelvar::server::testing
