#pragma once
// The battle scene's manager: opens the stage through the service, places the
// party and the waves, runs turns, waves, win and loss over the scene loop, and
// reports the result back. The fight's rules are the Battle it owns.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/rules/battle.h"
#include "platform/scene/component.h"
#include "platform/scene/object_handle.h"
#include "platform/scene/routine.h"
#include "platform/scene/vec3.h"
#include "player/player.h"

namespace qelvar::data {
struct BaseStage;
}
namespace qelvar::platform::scene {
class Camera;
class JsonReader;
}  // namespace qelvar::platform::scene
namespace qelvar::service {
struct FinishStageResult;
}

namespace qelvar::battle {

class BattleHost;
class CharacterEntity;
class EnvironmentManager;
class GamePlayFormation;

class BaseGamePlayManager : public platform::scene::Component {
 public:
  float winGameDelay = 2;
  float loseGameDelay = 2;
  std::optional<bool> isAutoPlay;
  std::optional<bool> isSpeedMultiply;
  bool isAutoPlayDirty = false;
  bool isEnding = false;
  bool isPaused = false;  // the pause panel is open

  // Combat texts: templates (ids of scene templates) made under the container over a
  // character; an empty template shows nothing.
  platform::scene::ObjectHandle combatTextContainer;
  // The bar over each character (a screen template), made under the screen's stats layer.
  std::string characterStatsTemplate, foeStatsTemplate;
  std::string damageTextTemplate, criticalTextTemplate, blockTextTemplate, healTextTemplate,
      poisonTextTemplate, missTextTemplate;

  // For shells that have no win and lose panels (the headless game, tests).
  std::function<void(const service::FinishStageResult&)> onWin;
  std::function<void()> onLose;

  // Pays the stage through the host's service; on success the host keeps the
  // start for the battle scene and loads it.
  // `onError` runs after a refused start's error is confirmed.
  static void StartStage(BattleHost& host, const data::BaseStage* data, const player::PlayerPtr& helper,
                         std::function<void()> onError = {});
  void Restart(std::function<void()> onError = {});
  virtual void WinGame();
  virtual void Revive(std::function<void()> onError);
  virtual void OnRevive() = 0;
  void Giveup(std::function<void()> onError);
  virtual int32_t CountDeadCharacters() const = 0;

  virtual void SpawnCombatText(const std::string& textTemplate, int32_t amount,
                               BaseCharacterEntity& character);
  void SpawnDamageText(int32_t amount, BaseCharacterEntity& c) {
    SpawnCombatText(damageTextTemplate, amount, c);
  }
  void SpawnCriticalText(int32_t amount, BaseCharacterEntity& c) {
    SpawnCombatText(criticalTextTemplate, amount, c);
  }
  void SpawnBlockText(int32_t amount, BaseCharacterEntity& c) {
    SpawnCombatText(blockTextTemplate, amount, c);
  }
  void SpawnHealText(int32_t amount, BaseCharacterEntity& c) { SpawnCombatText(healTextTemplate, amount, c); }
  void SpawnPoisonText(int32_t amount, BaseCharacterEntity& c) {
    SpawnCombatText(poisonTextTemplate, amount, c);
  }
  void SpawnMissText(BaseCharacterEntity& c);

  bool IsAutoPlay();
  void SetIsAutoPlay(bool value);
  bool IsSpeedMultiply();
  void SetIsSpeedMultiply(bool value);

  void Read(platform::scene::JsonReader& reader);

 protected:
  // The session is finished at most once: a win under way (also one waiting for a
  // retry after a failed call) blocks give-up, restart and revive.
  bool winning_ = false;
  bool sending_ = false;
  bool finished_ = false;
  bool restarting_ = false;  // a restart's start is being paid
  bool reviving_ = false;    // a revive is being paid
  // The shell among the world's services; none in a bare scene.
  BattleHost* Host() const;
  bool ReadSetting(std::optional<bool>& cache, const char* key);
  // The screen object marked as the layer (UIBattleLayer) of that name; none without a screen.
  platform::scene::SceneObject* Layer(const std::string& name);
  void WriteSetting(std::optional<bool>& cache, const char* key, bool value);
};

// A one-shot on the effects channel; silent without a device or a channel.
void PlaySoundEffect(const std::string& clipId);

class GamePlayManager : public BaseGamePlayManager, public BattleListener, public ActionRunner {
 public:
  static GamePlayManager* Singleton;

  platform::scene::ComponentHandle<platform::scene::Camera> inputCamera;
  platform::scene::ComponentHandle<GamePlayFormation> playerFormation;
  platform::scene::ComponentHandle<GamePlayFormation> foeFormation;
  platform::scene::ComponentHandle<EnvironmentManager> environmentManager;
  // A second, slower row of the same pieces farther back (optional).
  platform::scene::ComponentHandle<EnvironmentManager> farEnvironmentManager;
  platform::scene::ObjectHandle mapCenter;
  float spawnOffset = 5;
  float formationMoveSpeed = 5;
  float doActionMoveSpeed = 8;
  float actionDoneMoveSpeed = 10;
  float beforeMoveToNextWaveDelay = 2;
  float moveToNextWaveDelay = 1;

  ~GamePlayManager() override;
  Battle* GetBattle() const { return battle_.get(); }
  const data::Stage* CastedStage() const;
  int32_t CurrentWave() const { return battle_ ? battle_->CurrentWave : 0; }
  int32_t MaxWave() const { return battle_ ? battle_->MaxWave() : 0; }
  platform::scene::Vec3 MapCenterPosition() const;
  CharacterEntity* ActiveCharacter() const;

  void NextWave();
  void NewTurn();
  void NotifyEndAction(CharacterEntity& character);
  std::vector<BaseCharacterEntity*> GetAllies(const BaseCharacterEntity& character) const;
  std::vector<BaseCharacterEntity*> GetFoes(const BaseCharacterEntity& character) const;
  void ShowTargetScopesOrDoAction(CharacterEntity& character);
  void SetupEnvironment();
  int32_t CountDeadCharacters() const override;
  void OnRevive() override;

  // BattleListener
  void OnCharacterPlaced(BaseCharacterEntity& c) override;
  void OnCharacterRemoved(BaseCharacterEntity& c) override;
  void OnHurt(BaseCharacterEntity& c) override;
  void OnDead(BaseCharacterEntity& c) override;
  void OnBuffCreated(CharacterBuff& buff) override;
  void OnCombatText(CombatTextKind kind, int32_t amount, BaseCharacterEntity& c) override;
  // ActionRunner
  void RunAction(BaseCharacterEntity& c) override;

  void Awake() override;
  void Start() override;
  void Update(const platform::scene::FrameTime& time) override;
  void OnDestroy() override;
  void Read(platform::scene::JsonReader& reader);

 private:
  platform::scene::Routine StartGame();
  platform::scene::Routine MoveToNextWave();
  platform::scene::Routine WinRoutine();
  platform::scene::Routine LoseRoutine();
  platform::scene::Routine InstantAction(BaseCharacterEntity& c);
  void Continue(BattleOutcome outcome);
  void PickTargetByTouch();
  void MakeCharacterStats(CharacterEntity& view);
  void PauseEnvironment(bool pause);

  std::unique_ptr<Battle> battle_;
};

}  // namespace qelvar::battle
