// The server's check of a Google purchase. The input is the signed data, a
// newline and the base64 signature; when the first byte is 'S' the rest is the
// signed data alone and the test store's key signs it (the purchase checks
// behind the signature). A purchase is granted only for the configured package,
// purchaseState 0 and a product and token; none is granted without the key.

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
  settings.googleKey = made.GoogleKeyBase64();
  settings.googlePackageName = "org.qelvar.test";
  static server::ReceiptVerifier trusted(settings);
  fuzz::Expect(trusted.SetupError().empty(), "the test key is accepted");
  keys = &made;
  verifier = &trusted;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input = fuzz::AsText(data, size);
  const bool signedHere = data[0] == 'S';
  std::string signedData, signature;
  if (signedHere) {
    signedData = std::string(input.substr(1));
    signature = keys->SignGoogle(signedData);
  } else {
    const size_t newline = input.find('\n');
    signedData = std::string(input.substr(0, newline));
    if (newline != std::string_view::npos) signature = std::string(input.substr(newline + 1));
  }
  std::string why;
  const auto granted = verifier->VerifyGoogle(signedData, signature, why);
  if (!granted) {
    fuzz::Expect(!why.empty(), "a refusal says why");
    return 0;
  }
  fuzz::Expect(signedHere, "only the test store's key signs a purchase that is granted");
  const json purchase = json::parse(signedData);
  fuzz::Expect(purchase.at("packageName") == "org.qelvar.test" && purchase.at("purchaseState") == 0,
               "a granted purchase is of the configured package and finished");
  fuzz::Expect(granted->productId == purchase.at("productId").get<std::string>() &&
                   granted->transactionKey == "google:" + purchase.at("purchaseToken").get<std::string>(),
               "the grant names the purchase's product and token");
  return 0;
}
