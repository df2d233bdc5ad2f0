#pragma once
// What the screens need of the application shell: the service and the caches,
// the shell's dialogs, and the updates it makes to the caches from results. The
// game instance implements it and provides it among the world's services; tests
// give their own.

#include <functional>
#include <string>
#include <vector>

#include "player/player.h"
#include "player/player_item.h"

namespace qelvar::data {
struct BaseStage;
}
namespace qelvar::platform::core {
class Preferences;
}
namespace qelvar::platform::scene {
class World;
}
namespace qelvar::player {
class PlayerCaches;
}
namespace qelvar::service {
class BaseGameService;
struct ItemResult;
struct FormationListResult;
}  // namespace qelvar::service

namespace qelvar::ui {

class GameShell {
 public:
  using Action = std::function<void()>;
  virtual ~GameShell() = default;

  // None before the shell has its service.
  virtual service::BaseGameService* GameService() = 0;
  virtual player::PlayerCaches* Caches() = 0;
  virtual platform::core::Preferences* Prefs() = 0;

  // Queues the error's text in the message dialog; `onConfirm` runs when it is confirmed.
  virtual void OnGameServiceError(const std::string& error, Action onConfirm) = 0;
  virtual void ShowMessageDialog(const std::string& title, const std::string& content, Action yes = {},
                                 Action no = {}, Action cancel = {}) = 0;
  virtual void ShowRewardItemsDialog(const std::vector<player::PlayerItemPtr>& items) = 0;
  virtual void WarnNotEnoughSoftCurrency() = 0;
  virtual void WarnNotEnoughHardCurrency() = 0;

  // Pays the stage and opens the battle; `onError` runs once a refusal is confirmed.
  virtual void StartStage(const data::BaseStage* stage, const player::PlayerPtr& helper, Action onError) = 0;
  // What the shops offer the signed-in player (loaded with the player's lists).
  virtual const std::vector<std::string>& AvailableLootBoxIds() const = 0;
  virtual const std::vector<std::string>& AvailableIapPackageIds() const = 0;
  // Starts the store purchase of a product; false while the game has no store.
  // The outcome goes to the purchase flow, which shows it.
  virtual bool Purchase(const std::string& productId) = 0;
  // The store's price text of a product (price, a space, the currency code); "N/A" while the store does not know it.
  virtual std::string SellPrice(const std::string&) const { return "N/A"; }

  // Created and updated items stored, deleted ones removed (currencies are the screen's).
  virtual void OnGameServiceItemResult(const service::ItemResult& result) = 0;
  virtual void OnGameServiceFormationListResult(const service::FormationListResult& result) = 0;

  // Clears the caches and the stored login, then opens the login scene.
  virtual void SignOut() = 0;
  // Asks the player before the program ends.
  virtual void RequestQuit() = 0;
};

// The world's shell; none when the program provided none.
GameShell* ShellOf(const platform::scene::World& world);

}  // namespace qelvar::ui
