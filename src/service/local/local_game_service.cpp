/*
 * Connects the service frame to the game rules by running each dispatched operation to its end on
 * the spot.
 */
#include "service/local/local_game_service.h"

#include <utility>
#include <variant>

namespace qelvar::service::local {

LocalGameService::LocalGameService(GameStorage& storage, const data::GameDatabase& database,
                                   platform::core::Preferences& preferences, const platform::core::Clock& clock,
                                   platform::core::RandomSource& random, player::PlayerCaches& caches,
                                   LocalServiceSettings settings)
    : BaseGameService(preferences, clock, caches), storage_(storage), rules_(database, clock, random, settings) {}

LocalGameService::~LocalGameService() = default;

void LocalGameService::Dispatch(PendingCall call) {
  // The visit selects Run for the operation held by the call. Each Run has its own result type, so
  // the results are wrapped in AnyResult to give the visitor a single return type.
  AnyResult result = std::visit([&](const auto& operation) { return AnyResult(Run(call.caller, operation)); },
                                *call.operation);
  // Reached after Run has returned, so the operation's transaction, if it has one, is already over
  // when finish is called.
  call.finish(std::move(result));
}

}  // namespace qelvar::service::local
