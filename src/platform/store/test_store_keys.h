#pragma once
// The signing keys of the desktop test store and the receipts it signs with
// them, in the two forms a game server checks: a Google purchase (its JSON text
// and a base64 RSA signature, SHA1withRSA) and an Apple signed transaction (a
// compact JWS, ES256, whose x5c holds a leaf, an intermediate and a root, the
// leaf and the intermediate carrying the store's extension OIDs).
//
// The keys are made here with OpenSSL at the first start of a test store and kept
// in its folder; none is ever shipped. Their private halves lie unprotected in
// that folder, so every certificate made here names kTestStoreOrganization, and
// a server set to the production environment refuses such a root.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelvar::platform::store {

inline constexpr const char* kTestStoreOrganization = "Qelvar test store";
inline constexpr const char* kAppleLeafOid = "1.2.840.113635.100.6.11.1";
inline constexpr const char* kAppleIntermediateOid = "1.2.840.113635.100.6.2.1";

// How an Apple chain is made. Only the defaults make a chain a server trusts:
// the others are there for the tests of its checks.
struct AppleChainOptions {
  bool leafExtension = true;
  bool intermediateExtension = true;
  // Under a root of the same name with a key of its own, which nobody trusts.
  bool otherRoot = false;
  bool expiredLeaf = false;
};

class TestStoreKeys {
 public:
  // Fresh keys and root certificate. Throws std::runtime_error when OpenSSL fails.
  static TestStoreKeys Make();
  // The keys kept in `folder`, made and saved there when it holds none. None,
  // with *error, when the folder holds keys that cannot be read (they are left
  // as they are) or new ones cannot be saved.
  static std::optional<TestStoreKeys> InFolder(const std::filesystem::path& folder, std::string* error = nullptr);
  // The files a server is pointed at in a key folder.
  static std::filesystem::path AppleRootFile(const std::filesystem::path& folder);
  static std::filesystem::path GoogleKeyFile(const std::filesystem::path& folder);

  TestStoreKeys(TestStoreKeys&&) noexcept;
  TestStoreKeys& operator=(TestStoreKeys&&) noexcept;
  ~TestStoreKeys();

  // What a server configured for this store trusts: the root certificate (PEM)
  // and the Google public key (base64 DER, as the store shows it).
  std::string AppleRootPem() const;
  std::string AppleRootDer() const;
  std::string GoogleKeyBase64() const;
  std::string GoogleKeyPem() const;

  // The base64 signature of a Google purchase's exact bytes.
  std::string SignGoogle(std::string_view signedData) const;
  // An Apple signed transaction of a payload (a JSON text) with a fresh chain.
  std::string SignApple(std::string_view payload, const AppleChainOptions& options = {}) const;
  // The x5c entries (base64 DER: leaf, intermediate, root) of a fresh chain.
  std::vector<std::string> AppleChain(const AppleChainOptions& options = {}) const;
  // A compact JWS of any header and payload (JSON texts), signed ES256 with the
  // leaf key of the chains above.
  std::string SignJws(std::string_view header, std::string_view payload) const;

 private:
  struct Keys;
  explicit TestStoreKeys(std::unique_ptr<Keys> keys);
  bool Save(const std::filesystem::path& folder, std::string* error) const;
  std::unique_ptr<Keys> keys_;
};

// Base64 texts of the two kinds the receipts use.
std::string Base64(std::string_view bytes);
std::string Base64Url(std::string_view bytes);  // without padding

}  // namespace qelvar::platform::store
