// The receipt the game reads before it hands a purchase to the service: the
// input is the receipt text a store gave. Whatever it holds, the reader answers
// with a form and never more than the receipt said: a signed purchase is its
// "json" and "signature" members as they stand, a signed transaction its whole
// payload; and a receipt made of what was read reads back the same.

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "platform/store/store_receipt.h"

using namespace qelvar;
using nlohmann::json;
namespace store = platform::store;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLogs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view receipt = fuzz::AsText(data, size);
  const store::ReceiptPayload read = store::ReadReceipt(receipt);
  if (read.form == store::ReceiptForm::Invalid || read.form == store::ReceiptForm::Unsupported) {
    fuzz::Expect(read.data.empty() && read.signature.empty(), "a refused receipt gives nothing");
    return 0;
  }
  const json outer = json::parse(receipt);
  const std::string payload = outer.at("Payload").get<std::string>();
  if (read.form == store::ReceiptForm::SignedTransaction) {
    fuzz::Expect(read.data == payload && read.signature.empty(), "a transaction is its payload as it stands");
    const store::ReceiptPayload again =
        store::ReadReceipt(store::SignedTransactionReceipt("TestStore", "t", read.data));
    fuzz::Expect(again.form == read.form && again.data == read.data, "a transaction reads back");
    return 0;
  }
  const json inner = json::parse(payload);
  fuzz::Expect(read.data == inner.at("json").get<std::string>() &&
                   read.signature == inner.at("signature").get<std::string>(),
               "a signed purchase is its members as they stand");
  const store::ReceiptPayload again =
      store::ReadReceipt(store::SignedPurchaseReceipt("TestStore", "t", read.data, read.signature));
  fuzz::Expect(again.form == read.form && again.data == read.data && again.signature == read.signature,
               "a signed purchase reads back");
  return 0;
}
