#pragma once
// What the battle needs of the application shell: the service, the preferences,
// the caches' updates, the error dialog and the scene changes. The game instance
// implements it; tests and tools give their own.

#include <functional>
#include <string>

#include "platform/core/fwd.h"

namespace qelvar::service {
class BaseGameService;
struct StartStageResult;
struct FinishStageResult;
}  // namespace qelvar::service

namespace qelvar::battle {

class BattleHost {
 public:
  virtual ~BattleHost() = default;
  virtual service::BaseGameService* BattleService() = 0;
  virtual platform::core::Preferences* Prefs() = 0;
  virtual void OnGameServiceStartStageResult(const service::StartStageResult& result) = 0;
  virtual void OnGameServiceFinishStageResult(const service::FinishStageResult& result) = 0;
  // Shows the error's text; `onConfirm` runs when the player confirms it.
  virtual void OnGameServiceError(const std::string& error, std::function<void()> onConfirm) = 0;
  virtual void LoadBattleScene() = 0;
  virtual void LoadManageScene() = 0;
  // Reloads every player list, then opens the manage scene.
  virtual void GetAllPlayerDataThenManageScene() = 0;

  // The one host of the process; none until the shell sets itself.
  static BattleHost* Current();
  static void SetCurrent(BattleHost* host);
};

}  // namespace qelvar::battle
