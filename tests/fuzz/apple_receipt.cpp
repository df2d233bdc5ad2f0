// The server's check of an Apple signed transaction. The first byte picks what
// the rest is: 'S' a payload that the test store's keys sign into a receipt
// (the payload checks behind the signature), anything else a receipt as a
// client sends it (the JWS, its base64url parts, the header, the x5c
// certificates and their chain). A receipt is granted only when its payload
// names the configured bundle and environment, a product and a transaction,
// and no revocation; none made here without the keys is ever granted.

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "platform/store/test_store_keys.h"
#include "server/receipt_verifier.h"

using namespace qelvar;
using nlohmann::json;

namespace {

const platform::store::TestStoreKeys* keys = nullptr;
const server::ReceiptVerifier* verifier = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLogs();
  static platform::store::TestStoreKeys made = platform::store::TestStoreKeys::Make();
  server::ReceiptSettings settings;
  settings.appleRoot = made.AppleRootPem();
  settings.appleBundleId = "org.qelvar.test";
  settings.appleEnvironment = "Sandbox";
  static server::ReceiptVerifier trusted(settings);
  fuzz::Expect(trusted.SetupError().empty(), "the test root is accepted in Sandbox");
  keys = &made;
  verifier = &trusted;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzz::AsText(data + 1, size - 1);
  const bool signedHere = data[0] == 'S';
  const std::string receipt = signedHere ? keys->SignApple(rest) : std::string(rest);
  std::string why;
  const auto granted = verifier->VerifyApple(receipt, why);
  if (!granted) {
    fuzz::Expect(!why.empty(), "a refusal says why");
    return 0;
  }
  fuzz::Expect(signedHere, "only the test store's keys make a receipt that is granted");
  const json payload = json::parse(rest);
  fuzz::Expect(payload.at("bundleId") == "org.qelvar.test" && payload.at("environment") == "Sandbox" &&
                   !payload.contains("revocationDate"),
               "a granted transaction is of the configured bundle and environment, and not revoked");
  fuzz::Expect(granted->productId == payload.at("productId").get<std::string>() &&
                   granted->transactionKey == "apple:" + payload.at("transactionId").get<std::string>(),
               "the grant names the transaction's product and id");
  return 0;
}
