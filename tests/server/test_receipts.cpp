/*
 * Signs test receipts and gives the settings that make a server accept them, both from the same
 * keys.
 */
#include "test_receipts.h"

namespace qelvar::server::testing {

ReceiptSettings TestStore::Settings() const {
  ReceiptSettings settings;
  settings.appleRoot = keys_.AppleRootPem();
  settings.appleBundleId = kBundleId;
  settings.appleEnvironment = "Sandbox";
  settings.googleKey = keys_.GoogleKeyBase64();
  settings.googlePackageName = kPackage;
  return settings;
}

std::pair<std::string, std::string> TestStore::GooglePurchase(const nlohmann::json& purchase) const {
  // Dumped once, because the signature covers exactly the text returned with it.
  const std::string data = purchase.dump();
  return {data, keys_.SignGoogle(data)};
}

std::string TestStore::AppleTransaction(const nlohmann::json& payload, const AppleChainOptions& options) const {
  return keys_.SignApple(payload.dump(), options);
}

const TestStore& SharedTestStore() {
  // One set of keys for the whole program, kept until it exits.
  static const TestStore* store = new TestStore();
  return *store;
}

}  // namespace qelvar::server::testing
