#include "server/receipt_verifier.h"

#include "platform/store/test_store_keys.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

namespace qelvar::server {

using nlohmann::json;

namespace {

constexpr const char* kLeafExtension = platform::store::kAppleLeafOid;
constexpr const char* kIntermediateExtension = platform::store::kAppleIntermediateOid;

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using SigPtr = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>>;
using ObjectPtr = std::unique_ptr<ASN1_OBJECT, Deleter<ASN1_OBJECT, ASN1_OBJECT_free>>;
void FreeX509Stack(STACK_OF(X509) * stack) { sk_X509_free(stack); }
using StackPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), FreeX509Stack>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

std::optional<std::string> Base64(std::string_view text, int variant) {
  if (sodium_init() < 0) return std::nullopt;
  std::string out(text.size(), '\0');
  size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, variant) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

X509Ptr Certificate(const std::string& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

bool HasExtension(X509* certificate, const char* oid) {
  ObjectPtr object(OBJ_txt2obj(oid, 1));
  return object && X509_get_ext_by_OBJ(certificate, object.get(), -1) >= 0;
}

bool Verify(EVP_PKEY* key, const EVP_MD* digest, std::string_view data, const std::string& signature) {
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, digest, nullptr, key) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

// JWS signatures are r‖s; OpenSSL checks the DER form.
std::optional<std::string> DerSignature(const std::string& raw) {
  if (raw.size() != 64) return std::nullopt;
  SigPtr sig(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.data()), 32, nullptr);
  BIGNUM* s = BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.data()) + 32, 32, nullptr);
  if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return std::nullopt;
  }
  unsigned char* der = nullptr;
  const int length = i2d_ECDSA_SIG(sig.get(), &der);
  if (length <= 0) return std::nullopt;
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(length));
  OPENSSL_free(der);
  return out;
}

bool NonEmptyText(const json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() && !it->get<std::string>().empty();
}

bool IsPem(const std::string& text) { return text.find("-----BEGIN ") != std::string::npos; }

X509Ptr ReadRoot(const std::string& text) {
  if (IsPem(text)) {
    BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    return X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  }
  return Certificate(text);
}

// The store shows the key as one base64 line; a file of it may end with a newline.
KeyPtr ReadGoogleKey(const std::string& text) {
  if (IsPem(text)) {
    BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    return KeyPtr(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  }
  std::string line = text;
  line.erase(std::remove_if(line.begin(), line.end(), [](unsigned char c) { return std::isspace(c) != 0; }),
             line.end());
  std::optional<std::string> der = Base64(line, sodium_base64_VARIANT_ORIGINAL);
  if (!der) return nullptr;
  const auto* p = reinterpret_cast<const unsigned char*>(der->data());
  return KeyPtr(d2i_PUBKEY(nullptr, &p, static_cast<long>(der->size())));
}

bool NamesOrganization(X509* certificate, const char* organization) {
  X509_NAME* subject = X509_get_subject_name(certificate);
  for (int i = X509_NAME_get_index_by_NID(subject, NID_organizationName, -1); i >= 0;
       i = X509_NAME_get_index_by_NID(subject, NID_organizationName, i)) {
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i));
    const std::string_view text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                                static_cast<size_t>(ASN1_STRING_length(value)));
    if (text == organization) return true;
  }
  return false;
}

bool IsP256(EVP_PKEY* key) {
  char group[64] = {};
  size_t length = 0;
  return EVP_PKEY_base_id(key) == EVP_PKEY_EC &&
         EVP_PKEY_get_group_name(key, group, sizeof group, &length) == 1 && std::string_view(group) == "prime256v1";
}

}  // namespace

struct ReceiptVerifier::Trust {
  X509Ptr appleRoot;
  StorePtr appleAnchor;  // holds only the root
  KeyPtr googleKey;
};

ReceiptVerifier::ReceiptVerifier(ReceiptSettings settings)
    : settings_(std::move(settings)), trust_(std::make_unique<Trust>()) {
  if (settings_.appleEnvironment != "Sandbox" && settings_.appleEnvironment != "Production") {
    setupError_ = "the Apple environment is '" + settings_.appleEnvironment + "', not Sandbox or Production";
    return;
  }
  if (!settings_.appleRoot.empty()) {
    trust_->appleRoot = ReadRoot(settings_.appleRoot);
    trust_->appleAnchor.reset(X509_STORE_new());
    if (!trust_->appleRoot || !trust_->appleAnchor ||
        X509_STORE_add_cert(trust_->appleAnchor.get(), trust_->appleRoot.get()) != 1) {
      setupError_ = "the Apple root certificate is neither PEM nor DER of a certificate";
      return;
    }
    if (settings_.appleEnvironment == "Production" &&
        NamesOrganization(trust_->appleRoot.get(), platform::store::kTestStoreOrganization)) {
      setupError_ =
          "the Apple root certificate is a test store's, whose private key is not secret: it is refused in the "
          "Production environment (set the environment to Sandbox to test with it)";
      return;
    }
  }
  if (!settings_.googleKey.empty()) {
    trust_->googleKey = ReadGoogleKey(settings_.googleKey);
    if (!trust_->googleKey || EVP_PKEY_base_id(trust_->googleKey.get()) != EVP_PKEY_RSA) {
      setupError_ = "the Google key is not an RSA public key in base64 DER or PEM";
      return;
    }
  }
}

ReceiptVerifier::~ReceiptVerifier() = default;

std::optional<VerifiedPurchase> ReceiptVerifier::VerifyApple(const std::string& receipt, std::string& why) const {
  if (!trust_->appleAnchor) {
    why = "no Apple root certificate is configured";
    return std::nullopt;
  }
  const size_t dot1 = receipt.find('.');
  const size_t dot2 = dot1 == std::string::npos ? dot1 : receipt.find('.', dot1 + 1);
  if (dot2 == std::string::npos || receipt.find('.', dot2 + 1) != std::string::npos) {
    why = "not a compact JWS";
    return std::nullopt;
  }
  const std::string_view text(receipt);
  auto headerText = Base64(text.substr(0, dot1), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  auto payloadText = Base64(text.substr(dot1 + 1, dot2 - dot1 - 1), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  auto signature = Base64(text.substr(dot2 + 1), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  if (!headerText || !payloadText || !signature) {
    why = "a JWS part is not base64url";
    return std::nullopt;
  }
  const json header = json::parse(*headerText, nullptr, false);
  if (!header.is_object() || header.value("alg", json()) != "ES256") {
    why = "the JWS header does not name ES256";
    return std::nullopt;
  }
  auto x5c = header.find("x5c");
  if (x5c == header.end() || !x5c->is_array() || x5c->size() != 3) {
    why = "the x5c chain is not three certificates";
    return std::nullopt;
  }
  std::vector<X509Ptr> chain;
  for (const json& entry : *x5c) {
    std::optional<std::string> der = entry.is_string() ? Base64(entry.get<std::string>(), sodium_base64_VARIANT_ORIGINAL) : std::nullopt;
    X509Ptr certificate = der ? Certificate(*der) : nullptr;
    if (!certificate) {
      why = "an x5c entry is not a certificate";
      return std::nullopt;
    }
    chain.push_back(std::move(certificate));
  }

  StoreCtxPtr ctx(X509_STORE_CTX_new());
  StackPtr untrusted(sk_X509_new_null());
  if (!ctx || !untrusted) {
    why = "out of memory";
    return std::nullopt;
  }
  sk_X509_push(untrusted.get(), chain[1].get());
  sk_X509_push(untrusted.get(), chain[2].get());
  // At the current time, up to the configured root alone.
  if (X509_STORE_CTX_init(ctx.get(), trust_->appleAnchor.get(), chain[0].get(), untrusted.get()) != 1 ||
      X509_verify_cert(ctx.get()) != 1) {
    why = std::string("the certificate chain does not verify: ") +
          X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()));
    return std::nullopt;
  }
  // The extensions are asked of the chain that verified: leaf, intermediate, root.
  STACK_OF(X509)* verified = X509_STORE_CTX_get0_chain(ctx.get());
  if (sk_X509_num(verified) != 3 || !HasExtension(sk_X509_value(verified, 0), kLeafExtension) ||
      !HasExtension(sk_X509_value(verified, 1), kIntermediateExtension)) {
    why = "the chain lacks the store's certificate extensions";
    return std::nullopt;
  }
  EVP_PKEY* key = X509_get0_pubkey(chain[0].get());
  std::optional<std::string> der = DerSignature(*signature);
  if (!key || !IsP256(key) || !der ||
      !Verify(key, EVP_sha256(), text.substr(0, dot2), *der)) {
    why = "the ES256 signature does not verify";
    return std::nullopt;
  }
  const json payload = json::parse(*payloadText, nullptr, false);
  if (!payload.is_object() || payload.value("bundleId", json()) != settings_.appleBundleId ||
      payload.value("environment", json()) != settings_.appleEnvironment) {
    why = "the bundle id or environment is not the configured one";
    return std::nullopt;
  }
  if (!NonEmptyText(payload, "productId") || !NonEmptyText(payload, "transactionId") ||
      payload.contains("revocationDate")) {
    why = "the transaction has no product or id, or was revoked";
    return std::nullopt;
  }
  return VerifiedPurchase{"apple:" + payload["transactionId"].get<std::string>(),
                          payload["productId"].get<std::string>()};
}

std::optional<VerifiedPurchase> ReceiptVerifier::VerifyGoogle(const std::string& signedData,
                                                              const std::string& signature, std::string& why) const {
  if (!trust_->googleKey) {
    why = "no Google public key is configured";
    return std::nullopt;
  }
  std::optional<std::string> raw = Base64(signature, sodium_base64_VARIANT_ORIGINAL);
  if (!raw) {
    why = "the signature is not base64";
    return std::nullopt;
  }
  if (!Verify(trust_->googleKey.get(), EVP_sha1(), signedData, *raw)) {
    why = "the signature does not verify";
    return std::nullopt;
  }
  const json purchase = json::parse(signedData, nullptr, false);
  if (!purchase.is_object() || purchase.value("packageName", json()) != settings_.googlePackageName) {
    why = "the package name is not the configured one";
    return std::nullopt;
  }
  auto state = purchase.find("purchaseState");
  if (state == purchase.end() || !state->is_number_integer() || state->get<int64_t>() != 0 ||
      !NonEmptyText(purchase, "productId") || !NonEmptyText(purchase, "purchaseToken")) {
    why = "the purchase is not finished or lacks its product or token";
    return std::nullopt;
  }
  return VerifiedPurchase{"google:" + purchase["purchaseToken"].get<std::string>(),
                          purchase["productId"].get<std::string>()};
}

}  // namespace qelvar::server
