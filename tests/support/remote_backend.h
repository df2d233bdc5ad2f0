#pragma once
// The remote back end the rule cases run on: a real game server in this process
// on a port the system picks, over a fresh SQLite file in the case's folder,
// with the case's content and clock, and the remote service talking HTTP to it.
// The helpers below do, for any back end, what the cases need of it: wait for
// the answers (which come in later frames remotely), act as a player, reach the
// records under the rules, and make store receipts the back end accepts.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "service/base_game_service.h"

namespace qelvar::service::local {
class GameStorage;
}

namespace qelvar::support {

struct Backend;

// qelvar-server in process, the remote back end before it.
Backend RemoteBackend();

// Steps the service until done() holds: at once on a local back end, which
// answers before a call returns. False when the remote one gave up waiting.
bool Settle(service::BaseGameService& service, const std::function<bool()>& done);

// The player whose operations follow: the remote back end's client uses that
// sign-in (the local ones read the caller from the caches).
void ActAs(service::BaseGameService& service, const std::string& playerId, const std::string& loginToken);

// The records under the rules: the local store, or the server's.
service::local::GameStorage& StorageOf(service::BaseGameService& service);

// What a store hands the game for a purchase of a product: an Apple receipt,
// and Google's signed data with its signature. Signed with the keys the
// remote back end's server trusts; the local back ends take anything.
std::string AppleReceipt(const std::string& productId);
std::pair<std::string, std::string> GooglePurchase(const std::string& productId);

}  // namespace qelvar::support
