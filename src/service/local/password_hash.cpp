/*
 * Makes and checks password hashes and text digests with libsodium. The functions that hash,
 * verify or digest first pass through EnsureSodium, so callers need no start-up step.
 */
#include "service/local/password_hash.h"

#include <sodium.h>

#include <stdexcept>

namespace qelvar::service::local {

namespace {

void EnsureSodium() {
  // A function-local static runs sodium_init once, even with several threads, and keeps the
  // outcome: after a failure each later call throws too. A return of 1 means already started,
  // hence the test for >= 0.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("the password hashing library could not start");
}

}  // namespace

PasswordHashSettings PasswordHashSettings::Interactive() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordHashSettings PasswordHashSettings::TestSpeed() {
  return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

// The text returned carries its random salt and cost settings, so hashing one password twice gives
// different texts, and VerifyPassword still works after the settings change.
std::string HashPassword(const std::string& password, const PasswordHashSettings& settings) {
  EnsureSodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), settings.opsLimit, settings.memLimit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("a password hash could not be made");
  }
  return out;
}

bool VerifyPassword(const std::string& storedHash, const std::string& password) {
  EnsureSodium();
  // A hash must leave room for its terminating zero within crypto_pwhash_STRBYTES; a longer or
  // empty one counts as a mismatch.
  if (storedHash.empty() || storedHash.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(storedHash.c_str(), password.data(), password.size()) == 0;
}

std::string LoginTokenDigest(const std::string& loginToken) { return TextDigest(loginToken); }

// Without key or salt, equal texts give equal digests, which lets a digest serve as a look-up key.
std::string TextDigest(std::string_view text) {
  EnsureSodium();
  unsigned char digest[crypto_generichash_BYTES];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr,
                     0);
  // Two hex digits a byte and the terminating zero: 32 bytes need 65 characters.
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

}  // namespace qelvar::service::local
