#pragma once
// What the battle needs of the application shell: the service, the preferences,
// the client caches, the caches' updates, the error dialog and the scene changes,
// and the battle the next battle scene fights. The game instance implements it;
// tests and tools give their own. The battle scene finds it among the world's
// services.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "player/player.h"

namespace qelvar::data {
struct BaseStage;
}
namespace qelvar::platform::core {
class Preferences;
}
namespace qelvar::player {
class PlayerCaches;
}
namespace qelvar::service {
class BaseGameService;
struct StartStageResult;
struct FinishStageResult;
}  // namespace qelvar::service

namespace qelvar::battle {

class Battle;

// A started stage, handed to the battle scene: the three change together, only
// when a start succeeds.
struct BattleStart {
  const data::BaseStage* stage = nullptr;
  player::PlayerPtr helper;
  std::string session;
  // The seed of the battle's draws; none draws a fresh one.
  std::optional<uint64_t> seed;
};

class BattleHost {
 public:
  virtual ~BattleHost() = default;
  virtual service::BaseGameService* BattleService() = 0;
  virtual platform::core::Preferences* Prefs() = 0;
  virtual player::PlayerCaches* Caches() = 0;
  virtual void OnGameServiceStartStageResult(const service::StartStageResult& result) = 0;
  virtual void OnGameServiceFinishStageResult(const service::FinishStageResult& result) = 0;
  // Shows the error's text; `onConfirm` runs when the player confirms it.
  virtual void OnGameServiceError(const std::string& error, std::function<void()> onConfirm) = 0;
  virtual void LoadBattleScene() = 0;
  virtual void LoadManageScene() = 0;
  // Reloads every player list, then opens the manage scene.
  virtual void GetAllPlayerDataThenManageScene() = 0;

  // The battle the battle scene fights.
  BattleStart playingBattle;
  // The seeds of the next battles' draws (tests, the headless game); none draws
  // a fresh one for each battle.
  std::optional<uint64_t> battleSeed;
  // Told of each new battle before its first turn (turn logs, statistics).
  std::function<void(Battle&)> onBattleCreated;
};

}  // namespace qelvar::battle
