/*
 * Runs a stage in the scene and reports its result to the game service. Start builds the battle
 * from the host's playingBattle, joins it to both formations and starts the opening; after that
 * each finished action yields an outcome, and Continue turns it into a new turn, a new wave, a win
 * or a loss. The base class handles starting, finishing, reviving and giving up through calls
 * whose answers may come later, with flags that keep one request from overlapping another. As the
 * battle's listener and runner, the manager also makes views, texts, sounds and stat bars.
 */
#include "battle/game_play_manager.h"

#include <random>

#include "battle/battle_host.h"
#include "battle/rules/battle_simulator.h"
#include "battle/character_entity.h"
#include "battle/environment_manager.h"
#include "battle/game_effect.h"
#include "battle/game_play_formation.h"
#include "battle/ui_battle.h"
#include "data/environment_data.h"
#include "data/game_database.h"
#include "data/stage.h"
#include "i18n/language_manager.h"
#include "platform/audio/audio_system.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/input/input.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/scene/camera.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/text.h"
#include "player/player_caches.h"
#include "service/base_game_service.h"
#include "service/game_service_error_code.h"
#include "service/game_service_result.h"
#include "util/audio_settings.h"

namespace qelvar::battle {

using platform::scene::Routine;
using platform::scene::WaitSeconds;
using service::BaseGameService;

GamePlayManager* GamePlayManager::Singleton = nullptr;

namespace {

void ShowError(BattleHost* host, const std::string& error, std::function<void()> onConfirm) {
  if (host) {
    // The host gets onConfirm to call; without a host the error is logged and onConfirm is not
    // run.
    host->OnGameServiceError(error, std::move(onConfirm));
  } else {
    platform::core::LogError("OnGameServiceError: " + error);
  }
}

// After these errors sending the same result again is pointless, so callers mark the battle
// finished instead of offering a retry.
bool EndsTheSession(const std::string& error) {
  return error == service::GameServiceErrorCode::INVALID_BATTLE_SESSION ||
         error == service::GameServiceErrorCode::INVALID_LOGIN_TOKEN;
}

// The effects of a buff, kept through handles: an effect may already have ended.
class SceneBuffEffect : public BuffEffect {
 public:
  explicit SceneBuffEffect(std::vector<platform::scene::ObjectHandle> placed) : placed_(std::move(placed)) {}
  // DestroyEffects empties the list, so a second Remove has nothing left to end.
  void Remove() override { DestroyEffects(placed_); }

 private:
  std::vector<platform::scene::ObjectHandle> placed_;
};

}  // namespace

// ---- BaseGamePlayManager ---------------------------------------------------

// The host is the shell, which lives for the whole run: answers that come in a
// later frame still find it.
void BaseGamePlayManager::StartStage(BattleHost& host, const data::BaseStage* data,
                                     const player::PlayerPtr& helper, std::function<void()> onError) {
  BaseGameService* service = host.BattleService();
  // Both failures leave through onError before any call is made, which lets Restart clear its
  // flag.
  if (!data || !service) {
    platform::core::LogError(data ? "No game service to start the stage" : "No stage to start");
    if (onError) onError();
    return;
  }
  BattleHost* shell = &host;
  // The callbacks hold the stage as a plain pointer, so it must outlive the call; the helper is
  // shared and kept alive by the copy.
  service->Call(
      service::op::StartStage{.stageDataId = data->Id()},
      [shell, data, helper](const service::StartStageResult& result) {
        // Filled in before the scene is loaded, since the new scene's manager reads stage, helper,
        // session and seed from here in Start.
        shell->playingBattle = BattleStart{.stage = data, .helper = helper, .session = result.session,
                                           .seed = shell->battleSeed};
        shell->OnGameServiceStartStageResult(result);
        shell->LoadBattleScene();
      },
      [shell, onError](const std::string& error) { ShowError(shell, error, onError); });
}

BattleHost* BaseGamePlayManager::Host() const {
  return World().Service<BattleHost>();
}

void BaseGamePlayManager::Restart(std::function<void()> onError) {
  BattleHost* host = Host();
  // While a win is being reported a restart is turned down through onError; once the result has
  // been accepted and finished_ is set, it may go ahead.
  if ((winning_ && !finished_) || !host) {
    if (onError) onError();
    return;
  }
  // One restart at a time: a second press while the first is paying would pay twice.
  if (restarting_) return;
  restarting_ = true;
  // A copy, because a successful start writes a new value over the host's playingBattle.
  const BattleStart again = host->playingBattle;
  auto self = HandleAs<BaseGamePlayManager>();
  // The flag is cleared on failure alone. On success it stays set, so no second restart can slip
  // in while the battle scene is being loaded anew.
  StartStage(*host, again.stage, again.helper, [self, onError = std::move(onError)] {
    if (BaseGamePlayManager* m = self.Get()) m->restarting_ = false;
    if (onError) onError();
  });
}

void BaseGamePlayManager::WinGame() {
  // One report at a time, and none once the result is settled.
  if (finished_ || sending_) return;
  BattleHost* host = Host();
  BaseGameService* service = host ? host->BattleService() : nullptr;
  if (!service) {
    platform::core::LogError("No game service to finish the stage");
    return;
  }
  // This stays set even if the report fails, so a battle that was won can no longer be revived or
  // given up. A retry gets through because the guard above tests just finished_ and sending_.
  winning_ = true;
  sending_ = true;
  // The answer may come after the scene is gone (a remote back end): it checks first.
  auto self = HandleAs<BaseGamePlayManager>();
  service->Call(
      service::op::FinishStage{.session = host->playingBattle.session,
                               .battleResult = BaseGameService::BATTLE_RESULT_WIN,
                               .deadCharacters = CountDeadCharacters()},
      [self, host](const service::FinishStageResult& result) {
        BaseGamePlayManager* m = self.Get();
        // The host takes the result first, whether or not this scene still exists; the rest needs
        // the manager.
        host->OnGameServiceFinishStageResult(result);
        if (!m) return;
        m->sending_ = false;
        m->finished_ = true;
        // Update reads this flag and keeps the time scale at 1 from now on, even with double speed
        // switched on.
        m->isEnding = true;
        m->World().SetTimeScale(1);
        if (m->onWin) m->onWin(result);
        PlaySoundEffect("sounds/win");
        if (auto* win = m->World().FindComponent<UIWin>(true)) {
          // The window gets a copy of its own that can outlive this callback.
          win->SetData(std::make_shared<service::FinishStageResult>(result));
          win->Show();
        }
        if (auto* offer = m->World().FindComponent<UIFriendRequestOffer>(true)) offer->Offer();
      },
      [self, host](const std::string& error) {
        if (BaseGamePlayManager* m = self.Get()) {
          // Cleared before the error is shown, so that the retry on confirmation passes the guard
          // at the top of WinGame.
          m->sending_ = false;
          if (EndsTheSession(error)) m->finished_ = true;
        }
        // With the session gone there is nothing to retry, and confirming leads back to the manage
        // scene. Other errors lead to another try.
        if (EndsTheSession(error)) {
          ShowError(host, error, [host] { host->LoadManageScene(); });
          return;
        }
        ShowError(host, error, [self] {
          if (BaseGamePlayManager* m = self.Get()) m->WinGame();
        });
      });
}

void BaseGamePlayManager::Revive(std::function<void()> onError) {
  BattleHost* host = Host();
  BaseGameService* service = host ? host->BattleService() : nullptr;
  // A revive already paying: a second press waits for its answer rather than paying again.
  if (!service || winning_ || finished_ || reviving_) return;
  reviving_ = true;
  auto self = HandleAs<BaseGamePlayManager>();
  service->Call(
      service::op::ReviveCharacters{},
      [self, host](const service::CurrencyResult& result) {
        // The new balances are stored even if the scene is gone, because the payment has gone
        // through by then.
        if (player::PlayerCaches* caches = host->Caches()) caches->currencies.PutRange(result.updateCurrencies);
        if (BaseGamePlayManager* m = self.Get()) {
          // The flag falls before the fight resumes, so a later defeat can be answered with
          // another revive.
          m->reviving_ = false;
          m->OnRevive();
        }
      },
      [self, host, onError](const std::string& error) {
        if (BaseGamePlayManager* m = self.Get()) m->reviving_ = false;
        ShowError(host, error, onError);
      });
}

void BaseGamePlayManager::Giveup(std::function<void()> onError) {
  BattleHost* host = Host();
  BaseGameService* service = host ? host->BattleService() : nullptr;
  // Shares sending_ with WinGame, so a win and a loss cannot both be on their way for the same
  // session.
  if (!service || winning_ || finished_ || sending_) return;
  sending_ = true;
  auto self = HandleAs<BaseGamePlayManager>();
  service->Call(
      service::op::FinishStage{.session = host->playingBattle.session,
                               .battleResult = BaseGameService::BATTLE_RESULT_LOSE,
                               .deadCharacters = CountDeadCharacters()},
      [self, host](const service::FinishStageResult&) {
        if (BaseGamePlayManager* m = self.Get()) {
          m->sending_ = false;
          m->finished_ = true;
          m->isEnding = true;
          m->World().SetTimeScale(1);
        }
        // Outside the check on purpose: the player's data is fetched and the scene left even if
        // this manager no longer exists.
        host->GetAllPlayerDataThenManageScene();
      },
      [self, host, onError](const std::string& error) {
        if (BaseGamePlayManager* m = self.Get()) {
          m->sending_ = false;
          // A lost session settles the battle here as well; after other errors giving up can be
          // tried again.
          if (EndsTheSession(error)) m->finished_ = true;
        }
        ShowError(host, error, onError);
      });
}

void BaseGamePlayManager::SpawnCombatText(const std::string& textTemplate, int32_t amount,
                                          BaseCharacterEntity& character) {
  auto* view = static_cast<CharacterEntity*>(character.view);
  if (textTemplate.empty() || !view) return;
  // The container is looked up on first use and then kept. If there is no "texts" layer either,
  // the text is made without a parent.
  if (!combatTextContainer)
    if (auto* layer = Layer("texts")) combatTextContainer = layer->Handle();
  platform::scene::SceneObject* text = World().Instantiate(textTemplate, combatTextContainer.Get());
  if (!text) return;
  text->Local().scale = {1, 1, 1};
  const platform::scene::Vec3 at = view->BodyEffectContainer().WorldPosition();
  text->SetWorldPosition(at);
  if (auto* follow = text->GetComponent<UIFollowWorldPosition>()) {
    // Texts on one character in the same moment fan out a little.
    static int spread = 0;
    // The counter is shared by all characters and cycles through five places: from the start the
    // offsets run -14, 0, 14, 28, -28 and then repeat.
    spread = (spread + 1) % 5;
    follow->targetPosition = at;
    follow->screenOffset.x = static_cast<float>(spread - 2) * 14;
    // Places the text now instead of leaving it at its old spot until its next own update.
    follow->UpdatePosition();
  }
  // A template without a combat text component may still have a plain label, which then gets the
  // formatted number.
  if (auto* combat = text->GetComponent<UICombatText>())
    combat->SetAmount(amount);
  else if (auto* label = text->GetComponentInChildren<platform::widgets::Text>(true))
    label->SetText(i18n::LanguageManager::FormatNumber(amount));
}

platform::scene::SceneObject* BaseGamePlayManager::Layer(const std::string& name) {
  for (auto* layer : World().FindComponents<UIBattleLayer>(true))
    if (layer->layer == name) return &layer->Object();
  return nullptr;
}

void BaseGamePlayManager::SpawnMissText(BaseCharacterEntity& c) {
  auto* view = static_cast<CharacterEntity*>(c.view);
  if (missTextTemplate.empty() || !view) return;
  // Made like any other text with an amount of 0, whose label is then replaced by the translated
  // word. The container must be read after this call, because the call may be what finds it.
  SpawnCombatText(missTextTemplate, 0, c);
  // The last text made under the container is this one.
  if (auto* container = combatTextContainer.Get(); container && container->ChildCount() > 0)
    if (auto* label = container->Child(container->ChildCount() - 1)
                          ->GetComponentInChildren<platform::widgets::Text>(true))
      label->SetText(i18n::LanguageManager::GetText("TEXT_COMBAT_MISS"));
}

bool BaseGamePlayManager::ReadSetting(std::optional<bool>& cache, const char* key) {
  // The stored value is read once and kept, as Update asks for these settings frame after frame.
  // Without preferences the answer is false, and that is kept too.
  if (!cache) {
    BattleHost* host = Host();
    platform::core::Preferences* prefs = host ? host->Prefs() : nullptr;
    cache = prefs && prefs->GetInt(key, 0) > 0;
  }
  return *cache;
}

void BaseGamePlayManager::WriteSetting(std::optional<bool>& cache, const char* key, bool value) {
  // The cache changes first and regardless of the host, so the choice holds for this battle even
  // when it cannot be saved.
  cache = value;
  BattleHost* host = Host();
  if (platform::core::Preferences* prefs = host ? host->Prefs() : nullptr) {
    prefs->SetInt(key, value ? 1 : 0);
    prefs->Save();
  }
}

bool BaseGamePlayManager::IsAutoPlay() {
  return ReadSetting(isAutoPlay, BaseGameService::PREFS_IS_AUTO_PLAY);
}
void BaseGamePlayManager::SetIsAutoPlay(bool v) {
  WriteSetting(isAutoPlay, BaseGameService::PREFS_IS_AUTO_PLAY, v);
}
bool BaseGamePlayManager::IsSpeedMultiply() {
  return ReadSetting(isSpeedMultiply, BaseGameService::PREFS_IS_SPEED_MULTIPLY);
}
void BaseGamePlayManager::SetIsSpeedMultiply(bool v) {
  WriteSetting(isSpeedMultiply, BaseGameService::PREFS_IS_SPEED_MULTIPLY, v);
}

void BaseGamePlayManager::Read(platform::scene::JsonReader& r) {
  winGameDelay = r.Float("winGameDelay", winGameDelay);
  loseGameDelay = r.Float("loseGameDelay", loseGameDelay);
  if (r.Has("combatTextContainer")) r.ObjectRef("combatTextContainer", combatTextContainer);
  damageTextTemplate = r.String("damageTextTemplate", damageTextTemplate);
  criticalTextTemplate = r.String("criticalTextTemplate", criticalTextTemplate);
  blockTextTemplate = r.String("blockTextTemplate", blockTextTemplate);
  healTextTemplate = r.String("healTextTemplate", healTextTemplate);
  poisonTextTemplate = r.String("poisonTextTemplate", poisonTextTemplate);
  missTextTemplate = r.String("missTextTemplate", missTextTemplate);
}

// ---- GamePlayManager -------------------------------------------------------

GamePlayManager::~GamePlayManager() {
  // Cleared just when it still points here, since the manager of a newly loaded scene may already
  // have taken its place.
  if (Singleton == this) Singleton = nullptr;
}

const data::Stage* GamePlayManager::CastedStage() const {
  BattleHost* host = Host();
  // Null as well when the host is playing another kind of stage, which Start then treats as one
  // that cannot be fought.
  return host ? dynamic_cast<const data::Stage*>(host->playingBattle.stage) : nullptr;
}

platform::scene::Vec3 GamePlayManager::MapCenterPosition() const {
  const platform::scene::SceneObject* center = mapCenter.Get();
  return center ? center->WorldPosition() : platform::scene::Vec3{};
}

CharacterEntity* GamePlayManager::ActiveCharacter() const {
  if (!battle_ || !battle_->ActiveCharacter) return nullptr;
  return static_cast<CharacterEntity*>(battle_->ActiveCharacter->view);
}

void GamePlayManager::Awake() {
  Singleton = this;
}

void GamePlayManager::OnDestroy() {
  if (Singleton == this) Singleton = nullptr;
  // Undoes a pause or double speed that was in force when the battle ended.
  World().SetTimeScale(1);
}

void GamePlayManager::Start() {
  GamePlayFormation* players = playerFormation.Get();
  GamePlayFormation* foes = foeFormation.Get();
  const data::Stage* stage = CastedStage();
  BattleHost* host = Host();
  player::PlayerCaches* caches = host ? host->Caches() : nullptr;
  // Everything the battle needs is checked before it is built. On this way out battle_ stays null,
  // which is why Update and many other methods test it.
  if (!players || !foes || !stage || !caches || stage->waves.empty()) {
    platform::core::LogError(!players || !foes ? "Battle scene has no formations"
                                               : "Stage cannot be fought: it is absent or has no waves");
    if (host) host->LoadManageScene();
    return;
  }
  if (!inputCamera)
    if (auto* camera = World().FindComponent<platform::scene::Camera>())
      inputCamera = camera->HandleAs<platform::scene::Camera>();

  BattleSettings settings;
  settings.database = &caches->Database();
  settings.stage = stage;
  // Tests whether a seed is present, not its value, so a seed of 0 counts as given. Without one
  // each battle starts from a random seed.
  settings.seed = host->playingBattle.seed ? *host->playingBattle.seed : std::random_device{}();
  settings.playerSlots = players->SlotCount();
  settings.playerHelperSlot = players->HasHelperSlot();
  settings.foeSlots = foes->SlotCount();
  const auto owned = caches->items.Values();
  settings.inventory.assign(owned.begin(), owned.end());
  battle_ = std::make_unique<Battle>(std::move(settings));
  // Runner and listener are joined before any character is placed, so that OnCharacterPlaced can
  // make the views.
  battle_->runner = this;
  battle_->listeners.push_back(this);

  // The links between formations, sides and manager must also stand before the placing below:
  // MakeView gives no picture without a manager.
  players->isPlayerFormation = true;
  players->foeFormation = foes;
  players->side = &battle_->playerFormation;
  players->manager = this;
  foes->ClearViews();
  foes->isPlayerFormation = false;
  foes->foeFormation = players;
  foes->side = &battle_->foeFormation;
  foes->manager = this;
  SetupEnvironment();
  // Called while the sides are still empty, so whoever hooks in here can follow the battle from
  // its first character.
  if (host->onBattleCreated) host->onBattleCreated(*battle_);

  // The party from the selected formation and the helper, before the opening's first step.
  std::vector<player::PlayerItemPtr> slots(static_cast<size_t>(players->SlotCount()));
  if (player::PlayerPtr current = caches->CurrentPlayer()) {
    for (int32_t position = 0; position < players->SlotCount(); ++position) {
      auto record = caches->Formation(current->selectedFormation, position);
      // A position without a record or an item leaves its entry empty, and the index goes on
      // matching the slot.
      if (!record || record->itemId.empty()) continue;
      slots[static_cast<size_t>(position)] = caches->items.Find(record->itemId);
    }
  }
  battle_->SetFormationCharacters(slots, host->playingBattle.helper.get());
  // Started last, as the opening walks the views that the placing has just made.
  StartRoutine(StartGame());
}

void GamePlayManager::SetupEnvironment() {
  const data::Stage* stage = CastedStage();
  // Without an environment the battle is fought on a plain background.
  if (!stage || !stage->environment) return;
  if (const std::string& backdrop = stage->environment->backdrop; !backdrop.empty())
    if (auto* made = InstantiateAsset(World(), backdrop, &Object())) made->SetActive(true);
  // Near and far row get the same list of pieces and differ in their own scale, tint and speed.
  // They are filled at once but held still until the party walks.
  for (EnvironmentManager* environment : {environmentManager.Get(), farEnvironmentManager.Get()}) {
    if (!environment) continue;
    environment->spawningObjects = stage->environment->environmentObjects;
    environment->SpawnObjects();
    environment->isPause = true;
  }
}

void GamePlayManager::PauseEnvironment(bool pause) {
  for (EnvironmentManager* environment : {environmentManager.Get(), farEnvironmentManager.Get()})
    if (environment) environment->isPause = pause;
}

Routine GamePlayManager::StartGame() {
  GamePlayFormation& players = *playerFormation.Get();
  GamePlayFormation& foes = *foeFormation.Get();
  // Passing true keeps the walk playing after the slots are reached, so it runs on without a break
  // into the forced walk below.
  co_await players.MoveCharactersToFormation(true);
  PauseEnvironment(false);
  // The party walks on the spot while the scenery slides past, which makes it seem to advance.
  co_await players.ForceCharactersPlayMoving(moveToNextWaveDelay);
  PauseEnvironment(true);
  // This must come before the next line, which moves the foes that the new wave brings.
  NextWave();
  co_await foes.MoveCharactersToFormation(false);
  // A side may already be empty (no party, a wave of nobody): end check first.
  Continue(battle_->CheckOutcome());
}

Routine GamePlayManager::MoveToNextWave() {
  GamePlayFormation& players = *playerFormation.Get();
  GamePlayFormation& foes = *foeFormation.Get();
  co_await WaitSeconds(beforeMoveToNextWaveDelay);
  // The beaten wave is cleared after the delay, so its fallen foes stay in view for that long.
  battle_->ClearCharacters(battle_->foeFormation);
  // Fallen members are hidden during the walk, since they would seem to slide along with the
  // party, and shown again once it stops.
  players.SetActiveDeadCharacters(false);
  PauseEnvironment(false);
  co_await players.ForceCharactersPlayMoving(moveToNextWaveDelay);
  PauseEnvironment(true);
  players.SetActiveDeadCharacters(true);
  battle_->NextWave();
  co_await foes.MoveCharactersToFormation(false);
  Continue(battle_->CheckOutcome());
}

Routine GamePlayManager::WinRoutine() {
  // Set before the wait, so double speed is already off during the delay.
  isEnding = true;
  co_await WaitSeconds(winGameDelay);
  WinGame();
}

Routine GamePlayManager::LoseRoutine() {
  isEnding = true;
  co_await WaitSeconds(loseGameDelay);
  // The defeat is not reported to the service here: from the lose window the player may still
  // revive, and Giveup is what sends the loss.
  if (onLose) onLose();
  PlaySoundEffect("sounds/lose");
  if (auto* lose = World().FindComponent<UILose>(true)) lose->Show();
}

void GamePlayManager::Continue(BattleOutcome outcome) {
  switch (outcome) {
    case BattleOutcome::NextTurn:
      NewTurn();
      break;
    case BattleOutcome::WaveCleared:
      // In this and the two cases below nobody is active any more, so neither a touch nor
      // switching to auto play can start an action during the wait. A next turn needs no reset, as
      // NewTurn picks the active character itself.
      battle_->ActiveCharacter = nullptr;
      StartRoutine(MoveToNextWave());
      break;
    case BattleOutcome::Won:
      battle_->ActiveCharacter = nullptr;
      StartRoutine(WinRoutine());
      break;
    case BattleOutcome::Lost:
      battle_->ActiveCharacter = nullptr;
      StartRoutine(LoseRoutine());
      break;
  }
}

void GamePlayManager::NextWave() {
  if (battle_) battle_->NextWave();
}

std::vector<BaseCharacterEntity*> GamePlayManager::GetAllies(const BaseCharacterEntity& character) const {
  return battle_ ? battle_->GetAllies(character) : std::vector<BaseCharacterEntity*>{};
}

std::vector<BaseCharacterEntity*> GamePlayManager::GetFoes(const BaseCharacterEntity& character) const {
  return battle_ ? battle_->GetFoes(character) : std::vector<BaseCharacterEntity*>{};
}

void PlaySoundEffect(const std::string& clipId) {
  auto* audio = platform::audio::AudioSystem::Current();
  if (!audio) return;
  const util::AudioManager* channels = util::AudioManager::Singleton;
  // Without an audio manager the clip is played at volume 0.
  audio->PlayOneShot(audio->LoadClip(clipId), channels ? channels->GetVolumeLevel("SFX") : 0);
}

void GamePlayManager::OnCombatText(CombatTextKind kind, int32_t amount, BaseCharacterEntity& c) {
  // Indexed by the value of the kind, so the order must follow CombatTextKind. Poison shares the
  // hit sound, and a kind beyond the table makes none.
  static constexpr const char* kSounds[] = {"sounds/hit", "sounds/critical", "sounds/block",
                                            "sounds/heal", "sounds/hit", "sounds/miss"};
  const auto index = static_cast<size_t>(kind);
  if (index < std::size(kSounds)) PlaySoundEffect(kSounds[index]);
  switch (kind) {
    case CombatTextKind::Damage:
      SpawnDamageText(amount, c);
      break;
    case CombatTextKind::Critical:
      SpawnCriticalText(amount, c);
      break;
    case CombatTextKind::Block:
      SpawnBlockText(amount, c);
      break;
    case CombatTextKind::Heal:
      SpawnHealText(amount, c);
      break;
    case CombatTextKind::Poison:
      SpawnPoisonText(amount, c);
      break;
    case CombatTextKind::Miss:
      SpawnMissText(c);
      break;
  }
}

void GamePlayManager::NewTurn() {
  BaseCharacterEntity* active = battle_->NewTurn();
  if (!active) {
    // Nobody could be given a turn. If the battle still asks for the next turn this counts as
    // lost, because passing NextTurn on would call NewTurn again and recurse without end.
    Continue(battle_->CheckOutcome() == BattleOutcome::NextTurn ? BattleOutcome::Lost
                                                                : battle_->CheckOutcome());
    return;
  }
  // The turn is closed as if the character had acted; an empty outcome starts nothing further.
  if (!active->IsAlive()) {
    // A poison ended it at the start of its turn.
    if (auto outcome = battle_->NotifyEndAction(*active)) Continue(*outcome);
    return;
  }
  // Foes act by themselves, and so does the party under auto play.
  if (!active->IsPlayerCharacter() || IsAutoPlay()) {
    active->RandomAction();
    return;
  }
  // Manual turn: the panel preselects its first entry; without one the attack is chosen.
  if (auto* panel = World().FindComponent<UICharacterActionManager>(true)) {
    panel->Show();
    // With at least one entry in the panel the choice is the player's, and the target then comes
    // from PickTargetByTouch.
    if (!panel->uiActions.empty()) return;
  }
  active->SetAction(ACTION_ATTACK);
}

void GamePlayManager::NotifyEndAction(CharacterEntity& character) {
  if (!battle_ || !character.Logic()) return;
  if (auto outcome = battle_->NotifyEndAction(*character.Logic())) Continue(*outcome);
}

void GamePlayManager::ShowTargetScopesOrDoAction(CharacterEntity& character) {
  if (battle_ && character.Logic()) battle_->ShowTargetScopes(*character.Logic());
}

int32_t GamePlayManager::CountDeadCharacters() const {
  // Just the player's side is counted; this number goes out with a win and with a loss.
  return battle_ ? battle_->playerFormation.CountDeadCharacters() : 0;
}

void GamePlayManager::OnRevive() {
  // Ends the state that LoseRoutine set, so the speed setting applies again.
  isEnding = false;
  battle_->playerFormation.Revive();
  // The outcome is judged afresh now that the party is back up, and the fight goes on from there.
  Continue(battle_->CheckOutcome());
}

void GamePlayManager::OnCharacterPlaced(BaseCharacterEntity& c) {
  GamePlayFormation* formation = c.IsPlayerCharacter() ? playerFormation.Get() : foeFormation.Get();
  if (!formation) return;
  if (CharacterEntity* view = formation->MakeView(c)) MakeCharacterStats(*view);
}

void GamePlayManager::MakeCharacterStats(CharacterEntity& view) {
  const bool player = view.Logic() && view.Logic()->IsPlayerCharacter();
  // Foes use the characters' template when they have none of their own. An empty name, or a scene
  // without a "stats" layer, means no bar.
  const std::string& name = player || foeStatsTemplate.empty() ? characterStatsTemplate : foeStatsTemplate;
  platform::scene::SceneObject* layer = name.empty() ? nullptr : Layer("stats");
  if (!layer) return;
  platform::scene::SceneObject* bar = World().Instantiate(name, layer);
  auto* stats = bar ? bar->GetComponent<UICharacterStatsGeneric>() : nullptr;
  if (!stats) return;
  bar->Local().scale = {1, 1, 1};
  bar->SetActive(true);
  stats->character = view.HandleAs<CharacterEntity>();
  // Ties the bar's life to the character's, so removing a view needs no extra step for its bar.
  stats->destroyWithCharacter = true;
  if (auto* follow = bar->GetComponent<UIFollowWorldObject>()) {
    follow->targetObject = view.UiContainer().Handle();
    // Puts the bar over its character right away rather than with its next update.
    follow->UpdatePosition();
  }
}

void GamePlayManager::OnCharacterRemoved(BaseCharacterEntity& c) {
  GamePlayFormation* formation = c.IsPlayerCharacter() ? playerFormation.Get() : foeFormation.Get();
  if (formation) formation->RemoveView(c);
}

void GamePlayManager::OnHurt(BaseCharacterEntity& c) {
  // A character may have no picture, for instance when its slot is missing; the fight then goes on
  // without showing the hurt.
  if (auto* view = static_cast<CharacterEntity*>(c.view)) view->OnHurt();
}

void GamePlayManager::OnDead(BaseCharacterEntity& c) {
  if (auto* view = static_cast<CharacterEntity*>(c.view)) view->OnDead();
}

void GamePlayManager::OnBuffCreated(CharacterBuff& buff) {
  const data::BaseSkillBuff* entry = buff.Buff();
  auto* view = buff.Receiver ? static_cast<CharacterEntity*>(buff.Receiver->view) : nullptr;
  if (!entry || !view) return;
  auto placed = InstantiateEffects(entry->buffEffects, *view);
  // The buff owns its effects from here on, and ends them through Remove. Nothing is stored when
  // no effect was placed.
  if (!placed.empty()) buff.effects.push_back(std::make_unique<SceneBuffEffect>(std::move(placed)));
}

void GamePlayManager::RunAction(BaseCharacterEntity& c) {
  auto* view = static_cast<CharacterEntity*>(c.view);
  if (!view) {
    // No picture to move: the action happens at once and ends a frame later, so the fight goes on.
    StartRoutine(InstantAction(c));
    return;
  }
  // A selected skill takes precedence; without one the character makes its plain attack.
  if (c.SelectedSkill())
    view->StartRoutine(view->DoSkillActionRoutine());
  else
    view->StartRoutine(view->DoAttackActionRoutine());
}

Routine GamePlayManager::InstantAction(BaseCharacterEntity& c) {
  InstantActionRunner().RunAction(c);
  // The pause also lets the call stack unwind. Continue leads through NewTurn and RandomAction
  // back to RunAction, so without it a run of turns by characters without pictures would nest ever
  // deeper.
  co_await platform::scene::NextFrame();
  if (auto outcome = battle_->NotifyEndAction(c)) Continue(*outcome);
}

void GamePlayManager::Update(const platform::scene::FrameTime&) {
  auto* pause = World().FindComponent<UIPauseGame>(true);
  // The pause window stops time by being visible, without setting isPaused. Returning here also
  // holds back touches and a change of auto play until the pause ends.
  if (isPaused || (pause && pause->IsVisible())) {
    World().SetTimeScale(0);
    return;
  }
  const bool autoPlay = IsAutoPlay();
  // isAutoPlayDirty holds the value seen last frame. Switching auto play on during a manual turn
  // makes the waiting character act at once, unless it is already acting; switching it off takes
  // effect from the next turn.
  if (autoPlay != isAutoPlayDirty) {
    BaseCharacterEntity* active = battle_ ? battle_->ActiveCharacter : nullptr;
    if (autoPlay && active && active->IsAlive() && !active->IsDoingAction) active->RandomAction();
    isAutoPlayDirty = autoPlay;
  }
  // Set anew each frame, which is also what brings time back after a pause: 2 with double speed
  // during the fight, otherwise 1.
  World().SetTimeScale(isEnding || !IsSpeedMultiply() ? 1.0f : 2.0f);
  PickTargetByTouch();
}

void GamePlayManager::PickTargetByTouch() {
  auto* input = World().FindSystem<platform::input::Input>();
  BaseCharacterEntity* active = battle_ ? battle_->ActiveCharacter : nullptr;
  platform::scene::Camera* camera = inputCamera.Get();
  // Touches count just while one of the player's own characters has the turn, and just in the
  // frame the pointer goes down.
  if (!input || !camera || !active || !active->IsPlayerCharacter() || !input->PrimaryPointerDown()) return;
  auto hit =
      platform::physics::PhysicsWorld::Of(World()).Pick(camera->View(), input->PrimaryPointerPosition());
  if (!hit || !hit->collider) return;
  // The collider may sit on a child of the model, so the character is looked for up through the
  // parents.
  auto* target = hit->collider->Object().GetComponentInParent<CharacterEntity>();
  if (!target || !target->Logic()) return;
  // A refused target changes nothing and the player can pick again. An accepted one ends the
  // choosing on both sides.
  if (active->DoAction(target->Logic())) {
    battle_->playerFormation.SetCharactersSelectable(false);
    battle_->foeFormation.SetCharactersSelectable(false);
  }
}

void GamePlayManager::Read(platform::scene::JsonReader& r) {
  BaseGamePlayManager::Read(r);
  if (r.Has("inputCamera")) r.ComponentRef("inputCamera", inputCamera, "Camera");
  // Read without asking whether they are present, unlike the references around them, because Start
  // cannot set up a battle without both formations.
  r.ComponentRef("playerFormation", playerFormation, "GamePlayFormation");
  r.ComponentRef("foeFormation", foeFormation, "GamePlayFormation");
  if (r.Has("environmentManager"))
    r.ComponentRef("environmentManager", environmentManager, "EnvironmentManager");
  if (r.Has("farEnvironmentManager"))
    r.ComponentRef("farEnvironmentManager", farEnvironmentManager, "EnvironmentManager");
  if (r.Has("mapCenter")) r.ObjectRef("mapCenter", mapCenter);
  spawnOffset = r.Float("spawnOffset", spawnOffset);
  formationMoveSpeed = r.Float("formationMoveSpeed", formationMoveSpeed);
  doActionMoveSpeed = r.Float("doActionMoveSpeed", doActionMoveSpeed);
  actionDoneMoveSpeed = r.Float("actionDoneMoveSpeed", actionDoneMoveSpeed);
  beforeMoveToNextWaveDelay = r.Float("beforeMoveToNextWaveDelay", beforeMoveToNextWaveDelay);
  moveToNextWaveDelay = r.Float("moveToNextWaveDelay", moveToNextWaveDelay);
  characterStatsTemplate = r.String("characterStatsTemplate", characterStatsTemplate);
  foeStatsTemplate = r.String("foeStatsTemplate", foeStatsTemplate);
}

}  // namespace qelvar::battle
