/*
 * Makes the key pairs and certificates of a test store, keeps them in a folder and signs receipts
 * with them. A key set comes from Make or from InFolder, which loads a saved set or makes and
 * saves one; the signing methods then read it through keys_. For Apple, SignApple has AppleChain
 * issue an intermediate and a leaf, puts them in the header, and SignJws signs with the leaf key.
 * For Google, the RSA key signs the bytes directly. A failing OpenSSL step that goes through Check
 * ends in an exception, which InFolder turns into an error text while it makes and saves new keys.
 */
#include "platform/store/test_store_keys.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <mutex>
#include <stdexcept>
#include <system_error>

#include "platform/core/files.h"

namespace qelvar::platform::store {

namespace fs = std::filesystem;

namespace {

// The free function is part of the type, so the deleter holds no state and each alias below ties
// an OpenSSL type to its matching free call. unique_ptr skips the deleter for null, so a failed
// constructor call can be wrapped first and checked afterwards.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

constexpr long kHour = 3600;
constexpr long kDay = 24 * kHour;

// Throws when ok is false. Several callers pass a whole && chain, where a null pointer stops the
// chain before the next call would use it.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test store keys: cannot ") + what);
}

KeyPtr NewEcKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "make an EC key");
  return key;
}

// X509_add_ext stores its own copy, so the extension made here is still freed on return. The -1
// appends it after those already present.
void AddExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, ctx, nid, value));
  Check(extension && X509_add_ext(cert, extension.get(), -1) == 1, "add a certificate extension");
}

// The store's marker extensions hold an ASN.1 NULL.
void AddMarker(X509* cert, const char* oid) {
  // The 1 accepts only the dotted number form, so an OID is never looked up as a name.
  std::unique_ptr<ASN1_OBJECT, Deleter<ASN1_OBJECT, ASN1_OBJECT_free>> object(OBJ_txt2obj(oid, 1));
  std::unique_ptr<ASN1_OCTET_STRING, Deleter<ASN1_OCTET_STRING, ASN1_OCTET_STRING_free>> value(
      ASN1_OCTET_STRING_new());
  // Tag 5 with length 0 is the complete DER encoding, and the octet string wraps these two bytes
  // as the extension's value.
  const unsigned char nullDer[] = {0x05, 0x00};
  Check(object && value && ASN1_OCTET_STRING_set(value.get(), nullDer, sizeof nullDer) == 1, "make an OID");
  // The 0 marks the extension as not critical, so a verifier that does not know the OID may ignore
  // it and still accept the certificate.
  ExtensionPtr extension(X509_EXTENSION_create_by_OBJ(nullptr, object.get(), 0, value.get()));
  Check(extension && X509_add_ext(cert, extension.get(), -1) == 1, "add an OID");
}

// Both ends are offsets in seconds, and a negative one lies in the past: {-2 * kDay, -kDay} is a
// certificate that ran out a day ago.
struct Validity {
  long fromSeconds;  // from now
  long toSeconds;
};

// Builds and signs one X.509 certificate for key. With a null issuer the certificate names itself
// as issuer, and issuerKey must then be the private half of key, as NewRoot arranges. Otherwise
// issuerKey must belong to issuer, or the signature will not verify under it.
X509Ptr NewCertificate(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, bool ca,
                       const char* markerOid, Validity validity) {
  X509Ptr cert(X509_new());
  Check(cert != nullptr, "make a certificate");
  // Versions are counted from zero, so 2 means v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>> serial(BN_new());
  // At most 63 random bits give a positive number that fits in 8 bytes. BN_to_ASN1_INTEGER writes
  // straight into the certificate's own serial field.
  Check(serial && BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
            BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) != nullptr,
        "draw a serial number");
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), validity.fromSeconds);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), validity.toSeconds);
  X509_set_pubkey(cert.get(), key);
  // This pointer refers to the name inside the certificate, so the entries added below change the
  // certificate itself and nothing has to be freed.
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(kTestStoreOrganization), -1, -1, 0);
  // Has to follow the subject entries: for a root the finished subject is copied as the issuer,
  // and an earlier copy would miss CN and O.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : subject);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
  // CA:TRUE together with keyCertSign lets a root or an intermediate issue the next certificate in
  // the chain. A leaf may only sign data, such as the JWS.
  AddExtension(cert.get(), &ctx, NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE");
  AddExtension(cert.get(), &ctx, NID_key_usage, ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
  if (markerOid) AddMarker(cert.get(), markerOid);
  // The signature covers all fields and extensions, so it comes last; any later change to the
  // certificate would break it. X509_sign returns the signature's size, hence the test for more
  // than 0.
  Check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "sign a certificate");
  return cert;
}

// The start lies an hour back so that a verifier whose clock runs a little behind still accepts
// the certificate. The end is 20 * 365 * 86400 = 630,720,000 seconds ahead, which fits a 32-bit
// long.
X509Ptr NewRoot(EVP_PKEY* key) {
  return NewCertificate("Qelvar Test Root", key, nullptr, key, true, nullptr, {-kHour, 20 * 365 * kDay});
}

// With out null, i2d_X509 allocates the buffer itself, and it has to go back through OPENSSL_free
// once the bytes are copied.
std::string Der(X509* cert) {
  unsigned char* out = nullptr;
  const int n = i2d_X509(cert, &out);
  Check(n > 0, "encode a certificate");
  std::string der(reinterpret_cast<char*>(out), static_cast<size_t>(n));
  OPENSSL_free(out);
  return der;
}

// BIO_get_mem_data only lends a pointer into the BIO's memory, so the text is copied here before
// the caller's BioPtr frees it.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(n));
}

std::string CertificatePem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  Check(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "write a certificate");
  return BioText(bio.get());
}

// No cipher and no passphrase are given, so the PEM is plain and ReadPrivateKey can load it
// without asking for one.
std::string PrivateKeyPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  Check(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "write a key");
  return BioText(bio.get());
}

// Runs EVP_DigestSign twice: with a null buffer it reports the largest size the signature can
// have, then it signs into a string of that size.
std::string Sign(EVP_PKEY* key, const EVP_MD* md, std::string_view data) {
  MdCtxPtr ctx(EVP_MD_CTX_new());
  size_t length = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  Check(ctx && EVP_DigestSignInit(ctx.get(), nullptr, md, nullptr, key) == 1 &&
            EVP_DigestSign(ctx.get(), nullptr, &length, bytes, data.size()) == 1,
        "start a signature");
  std::string signature(length, '\0');
  Check(EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, bytes, data.size()) ==
            1,
        "sign");
  // A DER ECDSA signature varies in length, for P-256 up to 72 bytes, so the string is cut to the
  // length the second call reported. Left-over zero bytes would otherwise become part of the
  // signature.
  signature.resize(length);
  return signature;
}

// A DER ECDSA signature in the JWS form: r and s of 32 bytes each.
std::string RawSignature(const std::string& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>> sig(
      d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size())));
  Check(sig != nullptr, "read a signature");
  std::string raw(64, '\0');
  // BN_bn2binpad pads with zeros on the left: an r that needs only 31 bytes gets one leading zero,
  // so s starts at byte 32 whatever the values are.
  BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), reinterpret_cast<unsigned char*>(raw.data()), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), reinterpret_cast<unsigned char*>(raw.data()) + 32, 32);
  return raw;
}

constexpr const char* kRootFile = "apple-root.pem";
constexpr const char* kRootKeyFile = "apple-root-private-key.pem";
constexpr const char* kIntermediateKeyFile = "apple-intermediate-private-key.pem";
constexpr const char* kLeafKeyFile = "apple-leaf-private-key.pem";
constexpr const char* kGoogleKeyFile = "google-public-key.txt";
constexpr const char* kGooglePrivateKeyFile = "google-private-key.pem";

std::optional<std::string> ReadIn(const fs::path& folder, const char* name, std::string* error) {
  return core::ReadTextFile(folder / name, error);
}

// Returns null for unreadable text instead of throwing; InFolder tests the results together. The
// BIO reads from pem without copying it, so pem must outlive it.
KeyPtr ReadPrivateKey(const std::string& pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return KeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

}  // namespace

std::string Base64(std::string_view bytes) {
  // Four characters for each started group of three bytes, plus one for the terminating NUL that
  // EVP_EncodeBlock writes. For 4 bytes that is 4 * 2 + 1 = 9; the call returns 8 and the resize
  // drops the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Base64Url(std::string_view bytes) {
  std::string out = Base64(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  // The two characters that have a meaning of their own in a URL are replaced. Neither replacement
  // is itself '+' or '/', so the order of the tests does not matter.
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

// Defined here to keep the OpenSSL types out of the header. The once_flag can be neither copied
// nor moved, but TestStoreKeys can still move, because it moves only the pointer to this struct.
struct TestStoreKeys::Keys {
  KeyPtr google, rootKey, intermediateKey, leafKey;
  X509Ptr root;
  // A root of the same name and another key, made when a test first asks.
  std::once_flag otherMade;
  KeyPtr otherRootKey;
  X509Ptr otherRoot;
};

// The constructors, the move assignment and the destructor are defined below Keys because
// unique_ptr needs the complete type to delete it.
TestStoreKeys::TestStoreKeys(std::unique_ptr<Keys> keys) : keys_(std::move(keys)) {}
TestStoreKeys::TestStoreKeys(TestStoreKeys&&) noexcept = default;
TestStoreKeys& TestStoreKeys::operator=(TestStoreKeys&&) noexcept = default;
TestStoreKeys::~TestStoreKeys() = default;

TestStoreKeys TestStoreKeys::Make() {
  auto keys = std::make_unique<Keys>();
  keys->google.reset(EVP_RSA_gen(2048));
  Check(keys->google != nullptr, "make an RSA key");
  keys->rootKey = NewEcKey();
  keys->intermediateKey = NewEcKey();
  keys->leafKey = NewEcKey();
  keys->root = NewRoot(keys->rootKey.get());
  return TestStoreKeys(std::move(keys));
}

fs::path TestStoreKeys::AppleRootFile(const fs::path& folder) { return folder / kRootFile; }
fs::path TestStoreKeys::GoogleKeyFile(const fs::path& folder) { return folder / kGoogleKeyFile; }

// The root file alone decides between loading and making. As Save writes it last, a folder left by
// an interrupted first save has no root and gets a complete new set.
std::optional<TestStoreKeys> TestStoreKeys::InFolder(const fs::path& folder, std::string* error) {
  std::error_code ec;
  if (!fs::exists(folder / kRootFile, ec)) {
    try {
      TestStoreKeys made = Make();
      if (!made.Save(folder, error)) return std::nullopt;
      return made;
    } catch (const std::exception& e) {
      // Make and the encoders used by Save report OpenSSL failures by throwing; here they become
      // the same kind of result as a failed write.
      if (error) *error = e.what();
      return std::nullopt;
    }
  }
  auto keys = std::make_unique<Keys>();
  std::optional<std::string> root = ReadIn(folder, kRootFile, error);
  std::optional<std::string> rootKey = ReadIn(folder, kRootKeyFile, error);
  std::optional<std::string> intermediateKey = ReadIn(folder, kIntermediateKeyFile, error);
  std::optional<std::string> leafKey = ReadIn(folder, kLeafKeyFile, error);
  // Only the private Google key is read back, since GoogleKeyBase64 and GoogleKeyPem derive the
  // public half from it.
  std::optional<std::string> google = ReadIn(folder, kGooglePrivateKeyFile, error);
  if (!root || !rootKey || !intermediateKey || !leafKey || !google) return std::nullopt;
  BioPtr bio(BIO_new_mem_buf(root->data(), static_cast<int>(root->size())));
  keys->root.reset(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  keys->rootKey = ReadPrivateKey(*rootKey);
  keys->intermediateKey = ReadPrivateKey(*intermediateKey);
  keys->leafKey = ReadPrivateKey(*leafKey);
  keys->google = ReadPrivateKey(*google);
  // Besides parsing, the root certificate must match its private key. With a mixed pair, every new
  // intermediate would carry a signature that the root cannot verify.
  if (!keys->root || !keys->rootKey || !keys->intermediateKey || !keys->leafKey || !keys->google ||
      X509_check_private_key(keys->root.get(), keys->rootKey.get()) != 1) {
    if (error) *error = "the test store keys in " + folder.string() + " cannot be read";
    return std::nullopt;
  }
  return TestStoreKeys(std::move(keys));
}

bool TestStoreKeys::Save(const fs::path& folder, std::string* error) const {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    if (error) *error = "cannot make " + folder.string() + ": " + ec.message();
    return false;
  }
  fs::permissions(folder, fs::perms::owner_all, ec);
  const std::pair<const char*, std::string> secret[] = {
      {kRootKeyFile, PrivateKeyPem(keys_->rootKey.get())},
      {kIntermediateKeyFile, PrivateKeyPem(keys_->intermediateKey.get())},
      {kLeafKeyFile, PrivateKeyPem(keys_->leafKey.get())},
      {kGooglePrivateKeyFile, PrivateKeyPem(keys_->google.get())},
  };
  // The first failed write ends the save before the root is written, so a new folder is not taken
  // for a complete one.
  for (const auto& [name, text] : secret) {
    if (!core::WriteFileAtomically(folder / name, text, error, 0600)) return false;
  }
  // The root last: a folder with it holds everything.
  return core::WriteFileAtomically(folder / kGoogleKeyFile, GoogleKeyBase64() + "\n", error, 0644) &&
         core::WriteFileAtomically(folder / kRootFile, AppleRootPem(), error, 0644);
}

std::string TestStoreKeys::AppleRootPem() const { return CertificatePem(keys_->root.get()); }
std::string TestStoreKeys::AppleRootDer() const { return Der(keys_->root.get()); }

std::string TestStoreKeys::GoogleKeyBase64() const {
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(keys_->google.get(), &der);
  Check(length > 0, "encode the public key");
  std::string out = Base64(std::string_view(reinterpret_cast<char*>(der), static_cast<size_t>(length)));
  OPENSSL_free(der);
  return out;
}

std::string TestStoreKeys::GoogleKeyPem() const {
  BioPtr bio(BIO_new(BIO_s_mem()));
  Check(bio && PEM_write_bio_PUBKEY(bio.get(), keys_->google.get()) == 1, "write the public key");
  return BioText(bio.get());
}

// SHA-1 is fixed by the receipt's SHA1withRSA form. The data is signed byte for byte, so even a
// changed space in the JSON breaks the signature.
std::string TestStoreKeys::SignGoogle(std::string_view signedData) const {
  return Base64(Sign(keys_->google.get(), EVP_sha1(), signedData));
}

// Issues new intermediate and leaf certificates on each call, but for the same stored keys.
// Serials and dates differ between chains, while a signature from SignJws verifies with the leaf
// of any of them.
std::vector<std::string> TestStoreKeys::AppleChain(const AppleChainOptions& options) const {
  X509* root = keys_->root.get();
  EVP_PKEY* rootKey = keys_->rootKey.get();
  if (options.otherRoot) {
    // call_once makes the second root a single time even when several threads ask at once. This
    // const method may fill it in because constness does not reach through the keys_ pointer.
    std::call_once(keys_->otherMade, [this] {
      keys_->otherRootKey = NewEcKey();
      keys_->otherRoot = NewRoot(keys_->otherRootKey.get());
    });
    root = keys_->otherRoot.get();
    rootKey = keys_->otherRootKey.get();
  }
  const Validity year{-kHour, 365 * kDay};
  X509Ptr intermediate = NewCertificate("Qelvar Test Intermediate", keys_->intermediateKey.get(), root, rootKey, true,
                                        options.intermediateExtension ? kAppleIntermediateOid : nullptr, year);
  // An expired leaf was valid from two days ago until one day ago, under an intermediate that is
  // still in force, so the leaf's dates are all that differ.
  X509Ptr leaf = NewCertificate("Qelvar Test Leaf", keys_->leafKey.get(), intermediate.get(),
                                keys_->intermediateKey.get(), false, options.leafExtension ? kAppleLeafOid : nullptr,
                                options.expiredLeaf ? Validity{-2 * kDay, -kDay} : year);
  return {Base64(Der(leaf.get())), Base64(Der(intermediate.get())), Base64(Der(root))};
}

// The signature covers the encoded text with its dot, not the raw JSON. Its 64 raw bytes become 86
// characters without padding.
std::string TestStoreKeys::SignJws(std::string_view header, std::string_view payload) const {
  const std::string signingInput = Base64Url(header) + "." + Base64Url(payload);
  return signingInput + "." + Base64Url(RawSignature(Sign(keys_->leafKey.get(), EVP_sha256(), signingInput)));
}

std::string TestStoreKeys::SignApple(std::string_view payload, const AppleChainOptions& options) const {
  std::string header = R"({"alg":"ES256","x5c":[)";
  const std::vector<std::string> chain = AppleChain(options);
  // Base64 text has no quotes or backslashes, so the entries need no JSON escaping. The separator
  // goes before every entry but the first, giving "leaf","intermediate","root".
  for (size_t i = 0; i < chain.size(); ++i) header += (i ? ",\"" : "\"") + chain[i] + "\"";
  header += "]}";
  return SignJws(header, payload);
}

}  // namespace qelvar::platform::store
