#pragma once
// The back ends the rule cases run on, each making a fresh store in the folder
// it is given, and the one answer a back end gives a call.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "service/base_game_service.h"
#include "service/local/local_game_service.h"
#include "support/remote_backend.h"

namespace qelvar::data {
class GameDatabase;
}
namespace qelvar::platform::core {
class Clock;
class Preferences;
class RandomSource;
}  // namespace qelvar::platform::core
namespace qelvar::player {
class PlayerCaches;
}

namespace qelvar::support {

struct BackendEnv {
  std::filesystem::path folder;
  const data::GameDatabase& database;
  platform::core::Preferences& preferences;
  const platform::core::Clock& clock;
  platform::core::RandomSource& random;
  player::PlayerCaches& caches;
  // The seed of `random`, for a back end whose rules draw elsewhere (the
  // remote one's server); none: they draw from a fresh seed.
  std::optional<uint64_t> seed = std::nullopt;
};

struct Backend {
  std::string name;
  // Usernames and profile names compare with case, accents and surrounding
  // spaces ignored.
  bool normalizedText = false;
  std::function<std::unique_ptr<service::BaseGameService>(const BackendEnv&)> make;
  // The rules run on a game server behind the remote back end: accounts,
  // sessions and friends are the server's.
  bool remote = false;
  // Profile names compare exactly although user names do not (the server's SQLite store).
  bool exactProfileNames = false;
};

// qelvarDb.sqlite3 in the folder.
Backend SqliteBackend();
// qelvarDb.db in the folder, not on a mobile platform.
Backend DocumentStoreBackend();
// A fresh schema of the program's throwaway PostgreSQL cluster.
Backend PostgresBackend();
// SQLite, the document store and the remote back end (remote_backend.h); in the
// run of the rules on PostgreSQL (QELVAR_TEST_BACKEND=postgresql, its own CTest
// entry) that one alone.
std::vector<Backend> AllBackends();

inline void PrintTo(const Backend& backend, std::ostream* out) {
  *out << backend.name;
}

// The rules with the cheap password cost of the tests.
service::local::LocalServiceSettings CheapRules();

// The answer of one call: at once on a local back end, which answers before the
// call returns; on the remote one once the service was stepped until it came.
// An error answer comes back as a result with that error, no answer at all as
// the error "no answer"; `answers` tells how many there were.
template <class Op>
typename Op::Result CallOnce(service::BaseGameService& service, Op operation, int* answers = nullptr) {
  using Result = typename Op::Result;
  std::optional<Result> answer;
  int count = 0;
  service.Call(
      std::move(operation), [&](const Result& result) { answer = result, ++count; },
      [&](const std::string& error) {
        Result failed;
        failed.error = error;
        answer = failed;
        ++count;
      });
  Settle(service, [&] { return count > 0; });
  if (answers) *answers = count;
  if (!answer) {
    Result none;
    none.error = "no answer";
    return none;
  }
  return *answer;
}

}  // namespace qelvar::support
