#pragma once
// Passwords and guest credentials are kept as salted, memory-hard hashes whose
// text carries the algorithm, the cost, the salt and the hash together; login
// tokens as digests.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qelvar::service::local {

struct PasswordHashSettings {
  // The library's interactive cost (about 64 MiB and 80 ms a hash here).
  static PasswordHashSettings Interactive();
  // The smallest cost the library accepts: for tests and benchmarks only.
  static PasswordHashSettings TestSpeed();

  unsigned long long opsLimit = 0;
  std::size_t memLimit = 0;
};

// Throws std::runtime_error when the hash cannot be made (out of memory).
std::string HashPassword(const std::string& password, const PasswordHashSettings& settings);
// False for a wrong password and for a stored text that is not such a hash.
bool VerifyPassword(const std::string& storedHash, const std::string& password);

// What the store keeps of a login token: a digest (64 hex digits), so that a copy of
// the store signs nobody in. Tokens are long random texts, so a fast unsalted hash
// suffices and token checks stay cheap.
std::string LoginTokenDigest(const std::string& loginToken);
// The same digest of any text (what the stores keep of a granted receipt).
std::string TextDigest(std::string_view text);

}  // namespace qelvar::service::local
