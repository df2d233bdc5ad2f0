#pragma once
// What `qelvar-server admin` does, over the server's store (while servers run
// on it too): look a player up by id or user name, change balances and items
// through the rules (so each change of a balance writes its ledger line, as the
// game's own operations do), and delete a player with every record of theirs.
// Each change is one write for that player, in the player's order on every
// instance.

#include <string>

#include "platform/core/clock.h"
#include "platform/core/random.h"
#include "server/server_store.h"
#include "service/local/game_rules.h"
#include "data/fwd.h"

namespace qelvar::server {

class PlayerAdmin {
 public:
  // What a change gave: an error (an error code of the rules, or why the store
  // failed) or, on success, what changed as JSON text.
  struct Outcome {
    std::string error;
    std::string answer;
    bool storeFailed = false;
  };

  // The store and the game data outlive the admin.
  PlayerAdmin(ServerStore& store, const data::GameDatabase& database);

  // The id of the player with this id, or with this user name (compared as at
  // sign-in); empty when there is none. storeFailed tells a failed look-up.
  std::string Find(const std::string& playerId, const std::string& userName, bool& storeFailed);
  // Every record of the player as one JSON object (text), credentials left out.
  Outcome Describe(const std::string& playerId);

  Outcome ChangeBalance(const std::string& playerId, const std::string& currencyId, int64_t change,
                        const std::string& note);
  Outcome GrantItem(const std::string& playerId, const std::string& dataId, int32_t amount);
  Outcome TakeItem(const std::string& playerId, const std::string& itemId, int32_t amount);
  // Deletes the player and every record that names them, on both sides of a
  // friendship. A purchase they made keeps its transaction key (with no player),
  // so that its receipt is never granted again.
  Outcome DeletePlayer(const std::string& playerId);

 private:
  // Runs a change for a player; body gives its outcome.
  Outcome Change(const std::string& playerId, const std::function<Outcome(ServerTransaction&)>& body);

  ServerStore& store_;
  const data::GameDatabase& database_;
  platform::core::SystemClock clock_;
  platform::core::RandomSource random_;
  service::local::GameRules rules_;
};

}  // namespace qelvar::server
