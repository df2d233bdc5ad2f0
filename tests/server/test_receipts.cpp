#include "test_receipts.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace qelvar::server::testing {

namespace {

std::string Base64(const std::string& bytes, int variant) {
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    variant);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

std::string Url64(const std::string& bytes) { return Base64(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING); }

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test store: ") + what);
}

EVP_PKEY* NewEcKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  Check(key != nullptr, "EC key");
  return key;
}

X509* NewCertificate(const char* name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, bool ca,
                     const char* extensionOid) {
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  static long serial = 1;
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
  X509_set_pubkey(cert, key);
  X509_NAME* subject = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : subject);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* basic = X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE");
  X509_add_ext(cert, basic, -1);
  X509_EXTENSION_free(basic);
  if (ca) {
    X509_EXTENSION* usage = X509V3_EXT_conf_nid(nullptr, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
    X509_add_ext(cert, usage, -1);
    X509_EXTENSION_free(usage);
  }
  if (extensionOid) {
    ASN1_OBJECT* object = OBJ_txt2obj(extensionOid, 1);
    ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
    const unsigned char nullDer[] = {0x05, 0x00};
    ASN1_OCTET_STRING_set(value, nullDer, sizeof nullDer);
    X509_EXTENSION* extension = X509_EXTENSION_create_by_OBJ(nullptr, object, 0, value);
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
    ASN1_OCTET_STRING_free(value);
    ASN1_OBJECT_free(object);
  }
  Check(X509_sign(cert, issuerKey, EVP_sha256()) > 0, "sign certificate");
  return cert;
}

std::string Der(X509* cert) {
  unsigned char* out = nullptr;
  const int n = i2d_X509(cert, &out);
  std::string der(reinterpret_cast<char*>(out), static_cast<size_t>(n));
  OPENSSL_free(out);
  return der;
}

std::string Sign(EVP_PKEY* key, const EVP_MD* md, const std::string& data) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  size_t length = 0;
  Check(EVP_DigestSignInit(ctx, nullptr, md, nullptr, key) == 1, "sign init");
  Check(EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1,
        "sign size");
  std::string signature(length, '\0');
  Check(EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1,
        "sign");
  signature.resize(length);
  EVP_MD_CTX_free(ctx);
  return signature;
}

// DER ECDSA signature to the JWS r‖s form.
std::string RawSignature(const std::string& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
  std::string raw(64, '\0');
  BN_bn2binpad(ECDSA_SIG_get0_r(sig), reinterpret_cast<unsigned char*>(raw.data()), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(sig), reinterpret_cast<unsigned char*>(raw.data()) + 32, 32);
  ECDSA_SIG_free(sig);
  return raw;
}

}  // namespace

struct TestStore::Keys {
  EVP_PKEY* google = nullptr;
  EVP_PKEY* rootKey = nullptr;
  EVP_PKEY* otherRootKey = nullptr;
  EVP_PKEY* intermediateKey = nullptr;
  EVP_PKEY* leafKey = nullptr;
  X509* root = nullptr;
  X509* otherRoot = nullptr;
  // Intermediates and leaves by their options.
  X509* Make(const AppleChainOptions& o, X509** intermediate) const {
    X509* issuerRoot = o.otherRoot ? otherRoot : root;
    EVP_PKEY* issuerRootKey = o.otherRoot ? otherRootKey : rootKey;
    *intermediate = NewCertificate("Test Intermediate", intermediateKey, issuerRoot, issuerRootKey, true,
                                   o.intermediateExtension ? "1.2.840.113635.100.6.2.1" : nullptr);
    return NewCertificate("Test Leaf", leafKey, *intermediate, intermediateKey, false,
                          o.leafExtension ? "1.2.840.113635.100.6.11.1" : nullptr);
  }
};

TestStore::TestStore() : keys_(new Keys) {
  Check(sodium_init() >= 0, "sodium");
  keys_->google = EVP_RSA_gen(2048);
  Check(keys_->google != nullptr, "RSA key");
  keys_->rootKey = NewEcKey();
  keys_->otherRootKey = NewEcKey();
  keys_->intermediateKey = NewEcKey();
  keys_->leafKey = NewEcKey();
  keys_->root = NewCertificate("Test Root", keys_->rootKey, nullptr, keys_->rootKey, true, nullptr);
  keys_->otherRoot = NewCertificate("Other Root", keys_->otherRootKey, nullptr, keys_->otherRootKey, true, nullptr);
}

TestStore::~TestStore() {
  for (EVP_PKEY* key : {keys_->google, keys_->rootKey, keys_->otherRootKey, keys_->intermediateKey, keys_->leafKey}) {
    EVP_PKEY_free(key);
  }
  X509_free(keys_->root);
  X509_free(keys_->otherRoot);
  delete keys_;
}

ReceiptSettings TestStore::Settings() const {
  ReceiptSettings settings;
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, keys_->root);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  settings.appleRootCertificate.assign(data, static_cast<size_t>(n));
  BIO_free(bio);
  settings.appleBundleId = kBundleId;
  settings.appleEnvironment = "Sandbox";
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(keys_->google, &der);
  settings.googlePublicKey =
      Base64(std::string(reinterpret_cast<char*>(der), static_cast<size_t>(length)), sodium_base64_VARIANT_ORIGINAL);
  OPENSSL_free(der);
  settings.googlePackageName = kPackage;
  return settings;
}

std::pair<std::string, std::string> TestStore::GooglePurchase(const nlohmann::json& purchase) const {
  const std::string data = purchase.dump();
  return {data, Base64(Sign(keys_->google, EVP_sha1(), data), sodium_base64_VARIANT_ORIGINAL)};
}

std::string TestStore::AppleTransaction(const nlohmann::json& payload, const AppleChainOptions& options) const {
  X509* intermediate = nullptr;
  X509* leaf = keys_->Make(options, &intermediate);
  X509* third = options.otherRoot ? keys_->otherRoot : keys_->root;
  const nlohmann::json header = {
      {"alg", "ES256"},
      {"x5c",
       {Base64(Der(leaf), sodium_base64_VARIANT_ORIGINAL), Base64(Der(intermediate), sodium_base64_VARIANT_ORIGINAL),
        Base64(Der(third), sodium_base64_VARIANT_ORIGINAL)}}};
  X509_free(leaf);
  X509_free(intermediate);
  const std::string signingInput = Url64(header.dump()) + "." + Url64(payload.dump());
  return signingInput + "." + Url64(RawSignature(Sign(keys_->leafKey, EVP_sha256(), signingInput)));
}

const TestStore& SharedTestStore() {
  static const TestStore* store = new TestStore();
  return *store;
}

}  // namespace qelvar::server::testing
