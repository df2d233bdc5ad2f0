// Whole battles in the battle scene, stepped headless with a fixed frame time,
// through the local SQLite service.

#include "battle/character_entity.h"
#include "battle/environment_manager.h"
#include "data/skill.h"
#include "data/stage.h"
#include "platform/input/input.h"
#include "platform/scene/camera.h"
#include "scene_battle_fixture.h"
#include "service/base_game_service.h"
#include "support/case_name.h"
#include "support/files.h"

namespace qelvar::battle::testing {
namespace {

// With the variable set, to whatever value, the file is written first and then compared with
// itself, so that run passes. The difference has to be judged by reading the changed log.
void ExpectGolden(const std::string& text, const fs::path& golden) {
  if (std::getenv("QELVAR_UPDATE_GOLDEN")) support::WriteFile(golden, text);
  EXPECT_EQ(text, support::ReadFile(golden))
      << "seed 1; set QELVAR_UPDATE_GOLDEN=1 to rewrite " << golden.filename();
}

TEST_F(SceneBattle, ASeededBattlePlaysTheGoldenTurnLog) {
  BaseGamePlayManager::StartStage(*host_, Stage("STAGE_1_1"), nullptr);
  ASSERT_NE(Manager(), nullptr) << "the stage start loads the battle scene";
  // Without auto-play the battle would stop at the first turn of a player character and wait for a
  // choice.
  Manager()->SetIsAutoPlay(true);
  bool won = false;
  Manager()->onWin = [&](const service::FinishStageResult&) { won = true; };
  // On a timeout the log so far is printed, which shows where the battle got stuck.
  ASSERT_TRUE(StepUntil([&] { return won; })) << log_.Text();
  ExpectGolden(log_.Text(), BattleData() / "golden_battle.log");
}

// A small game of its own: a sword worn, foes that poison and evade, a healer.
class EquippedSceneBattle : public SceneBattle {
 protected:
  fs::path GameContent() const override { return BattleData() / "golden_equipped_content"; }
};

TEST_F(EquippedSceneBattle, ASeededBattleWithEquipmentPoisonMissesAndHealsPlaysItsGoldenTurnLog) {
  player::PlayerItemPtr warden, sword;
  for (const auto& item : caches_->items.Values()) {
    if (item->dataId == "WARDEN") warden = item;
    if (item->dataId == "BRONZE_SWORD") sword = item;
  }
  ASSERT_TRUE(warden && sword) << "the start items";
  bool equipped = false;
  // The sword is put on before the stage starts, so that the fighter enters the battle already
  // wearing it.
  service_->Call(
      service::op::EquipItem{.characterId = warden->id, .equipmentId = sword->id, .equipPosition = "WEAPON"},
      [&](const service::ItemResult& r) {
        // The service answers with the items it changed. They go into the caches, which otherwise
        // still hold the items as read at sign-in.
        caches_->items.PutRange(r.updateItems);
        equipped = true;
      });
  ASSERT_TRUE(equipped);

  BaseGamePlayManager::StartStage(*host_, Stage("STAGE_VIPERS"), nullptr);
  ASSERT_NE(Manager(), nullptr);
  Manager()->SetIsAutoPlay(true);
  bool over = false;
  Manager()->onWin = [&](const service::FinishStageResult&) { over = true; };
  // A loss ends the wait as well: this test is about the log and not about who wins.
  Manager()->onLose = [&] { over = true; };
  ASSERT_TRUE(StepUntil([&] { return over; })) << log_.Text();
  BaseCharacterEntity* fighter = Manager()->GetBattle()->playerFormation.At(0);
  ASSERT_NE(fighter, nullptr);
  EXPECT_EQ(fighter->MaxHp(), 260) << "220 of its own and 40 of the sword";

  // The log holds what it is kept for: a poison ticking at a turn start, a miss and a heal.
  const std::string text = log_.Text();
  // These checks stand beside the golden comparison so that a rewritten log cannot quietly lose
  // the events it is kept for.
  EXPECT_NE(text.find(" misses "), std::string::npos);
  EXPECT_NE(text.find(" heals "), std::string::npos);
  // The poison has to be the very next line after a "turn " line. The loop starts at 1 because it
  // looks back one line.
  bool tickAtTurnStart = false;
  for (size_t i = 1; i < log_.lines.size(); ++i)
    tickAtTurnStart |= log_.lines[i - 1].starts_with("turn ") && log_.lines[i].ends_with(" to poison");
  EXPECT_TRUE(tickAtTurnStart) << text;
  ExpectGolden(text, BattleData() / "golden_battle_equipped.log");
}

TEST_F(SceneBattle, AWinIsReportedOnceWithTheRatingFromTheDead) {
  BaseGamePlayManager::StartStage(*host_, Stage("STAGE_1_1"), nullptr);
  ASSERT_NE(Manager(), nullptr);
  Manager()->SetIsAutoPlay(true);
  // Turned on so that the end of the battle has a changed time scale to put back.
  Manager()->SetIsSpeedMultiply(true);
  int wins = 0;
  Manager()->onWin = [&](const service::FinishStageResult&) { ++wins; };
  ASSERT_TRUE(StepUntil([&] { return wins > 0; }));
  // About 6.7 seconds of further frames give a second report the time to show up.
  for (int i = 0; i < 200; ++i) world_->Step(1.0f / 30.0f);
  Manager()->WinGame();  // a second call sends nothing more
  EXPECT_EQ(wins, 1);
  ASSERT_EQ(host_->finishes.size(), 1u);
  const int dead = Manager()->CountDeadCharacters();
  // The rating starts at 3 and loses 1 for each dead character, down to 1: one dead gives 2, and
  // three dead give 1 and not 0.
  EXPECT_EQ(host_->finishes[0].rating, std::max(1, 3 - dead));
  ASSERT_NE(host_->finishes[0].clearStage, nullptr);
  EXPECT_EQ(host_->finishes[0].clearStage->dataId, "STAGE_1_1");
  EXPECT_EQ(world_->TimeScale(), 1.0f) << "double speed ends with the battle";
}

TEST_F(SceneBattle, TwoRunsWithOneSeedPlayAlike) {
  // EXPECT is used inside because the lambda returns a string, and a gtest ASSERT needs a function
  // that returns nothing.
  auto play = [&] {
    // Both battles write to the same log, so it is emptied before each run.
    log_.lines.clear();
    BaseGamePlayManager::StartStage(*host_, Stage("STAGE_1_1"), nullptr);
    Manager()->SetIsAutoPlay(true);
    bool over = false;
    Manager()->onWin = [&](const service::FinishStageResult&) { over = true; };
    Manager()->onLose = [&] { over = true; };
    EXPECT_TRUE(StepUntil([&] { return over; }));
    return log_.Text();
  };
  // The second run starts in the same world after the first, with the same battle seed, so state
  // left over from the first battle would show as a difference.
  const std::string first = play();
  EXPECT_EQ(play(), first);
}

TEST_F(SceneBattle, ALostBattleRevivesThePartyAndKeepsTheFoesHurt) {
  // The last stage in the list is taken as one that the start party loses. If that changes with
  // the content, the wait below fails and names the stage.
  const data::BaseStage* hardest = database_->stages.back();
  BaseGamePlayManager::StartStage(*host_, hardest, nullptr);
  ASSERT_NE(Manager(), nullptr);
  Manager()->SetIsAutoPlay(true);
  Manager()->SetIsSpeedMultiply(true);
  int losses = 0;
  Manager()->onLose = [&] { ++losses; };
  ASSERT_TRUE(StepUntil([&] { return losses == 1; })) << "the start party should lose " << hardest->Id();
  Battle& battle = *Manager()->GetBattle();
  EXPECT_TRUE(Manager()->isEnding);
  // Taken after the loss and before the revive, to show that reviving fills up the party and
  // leaves the foes as wounded as they were.
  std::vector<float> foeHp;
  for (auto* foe : battle.foeFormation.Characters) foeHp.push_back(foe->Hp());

  int reviveErrors = 0;
  Manager()->Revive([&] { ++reviveErrors; });
  EXPECT_EQ(reviveErrors, 0);
  // The front of the list is read only when the check fails, that is, when there is an error to
  // show.
  EXPECT_TRUE(host_->errors.empty()) << host_->errors.front();
  // The flag has to be cleared, or the battle could not go on and be lost a second time.
  EXPECT_FALSE(Manager()->isEnding);
  for (auto* c : battle.playerFormation.Characters) EXPECT_EQ(c->Hp(), static_cast<float>(c->MaxHp()));
  for (size_t i = 0; i < foeHp.size(); ++i) EXPECT_EQ(battle.foeFormation.Characters[i]->Hp(), foeHp[i]);
  ASSERT_NE(battle.ActiveCharacter, nullptr) << "the fight goes on at once";

  // The same battle is lost again after the revive, so onLose must be able to fire more than once.
  ASSERT_TRUE(StepUntil([&] { return losses == 2; }));
  Manager()->Giveup({});
  EXPECT_EQ(host_->reloads, 1) << "give-up reloads the player data and goes to the manage scene";
  Manager()->Giveup({});
  EXPECT_EQ(host_->reloads, 1) << "the session was finished once";
}

TEST_F(SceneBattle, ABrokenStageGoesBackToTheManageScene) {
  // Set up before the stage starts, so the error is caught whenever it is logged and stays off
  // stderr.
  platform::core::LogCapture capture({.silenceStderr = true});
  data::Stage broken;
  broken.id = "STAGE_1_1";  // the service knows it; the copy has no waves
  BaseGamePlayManager::StartStage(*host_, &broken, nullptr);
  // One frame is enough for the manager to find that there is nothing to fight and leave.
  world_->Step(1.0f / 30.0f);
  EXPECT_EQ(host_->manageLoads, 1);
  EXPECT_TRUE(capture.Contains(platform::core::LogLevel::Error, "no waves"));
}

TEST_F(SceneBattle, AStageWithoutEnvironmentIsFoughtOnAPlainBackground) {
  // A copy is changed so that the stage in the database keeps its environment. Its id is
  // unchanged, so the service still accepts the start.
  data::Stage plain = *dynamic_cast<const data::Stage*>(Stage("STAGE_1_1"));
  plain.environment = nullptr;
  BaseGamePlayManager::StartStage(*host_, &plain, nullptr);
  ASSERT_NE(Manager(), nullptr);
  Manager()->SetIsAutoPlay(true);
  bool won = false;
  Manager()->onWin = [&](const service::FinishStageResult&) { won = true; };
  // Going to the manage scene ends the wait too, so a refused stage fails at once and does not use
  // up the whole frame budget.
  ASSERT_TRUE(StepUntil([&] { return won || host_->manageLoads > 0; }));
  EXPECT_EQ(host_->manageLoads, 0) << "the stamina is paid: the stage is fought";
  EXPECT_TRUE(won);
  ASSERT_NE(Manager()->environmentManager.Get(), nullptr);
  EXPECT_TRUE(Manager()->environmentManager.Get()->objects.empty()) << "no scenery";
}

TEST_F(SceneBattle, TheSettingsAreKeptInThePreferences) {
  BaseGamePlayManager::StartStage(*host_, Stage("STAGE_1_1"), nullptr);
  ASSERT_NE(Manager(), nullptr);
  // The preferences are new for each test, so auto-play is off until someone turns it on.
  EXPECT_FALSE(Manager()->IsAutoPlay());
  Manager()->SetIsAutoPlay(true);
  Manager()->SetIsSpeedMultiply(true);
  EXPECT_EQ(prefs_->GetInt(service::BaseGameService::PREFS_IS_AUTO_PLAY), 1);
  EXPECT_EQ(prefs_->GetInt(service::BaseGameService::PREFS_IS_SPEED_MULTIPLY), 1);
  // A second object reads the same file from disk, so the value must have been written without a
  // separate save.
  platform::core::Preferences reread({dir_ / "prefs.json"});
  EXPECT_EQ(reread.GetInt(service::BaseGameService::PREFS_IS_AUTO_PLAY), 1) << "saved at once";
  // The time scale is set during a step and not by the setters, so one frame has to pass before it
  // is checked.
  world_->Step(1.0f / 30.0f);
  EXPECT_EQ(world_->TimeScale(), 2.0f);
  // Pausing outranks double speed: the scale becomes 0 while the multiplier is still on.
  Manager()->isPaused = true;
  world_->Step(1.0f / 30.0f);
  EXPECT_EQ(world_->TimeScale(), 0.0f);
}

// Who starts an action alive, and who falls to a buff at the start of its own turn.
struct TurnStarts : BattleListener {
  // Set from the start of a turn until an action starts. A death of this character in between is
  // one caused by what ticks at the turn start.
  BaseCharacterEntity* starting = nullptr;
  int fellAtTurnStart = 0;
  std::vector<std::string> deadActors;
  void OnTurnStarted(BaseCharacterEntity& c) override { starting = &c; }
  void OnDead(BaseCharacterEntity& c) override {
    // Deaths of other characters are ignored, as they are not the ones whose turn is beginning.
    if (&c == starting) ++fellAtTurnStart;
  }
  void OnActionStarted(BaseCharacterEntity& c) override {
    // A dead actor is written down by label and not asserted here, so that the test can name it at
    // the end.
    if (!c.IsAlive()) deadActors.push_back(c.Label());
    starting = nullptr;
  }
};

TEST_F(SceneBattle, ACharacterAPoisonKillsAtItsTurnStartDoesNotAct) {
  data::Skill venom;
  venom.id = "TEST_VENOM";
  data::SkillBuff poison;
  poison.buffScope = data::BuffScope::SelectedTarget;
  poison.applyChance = 1;
  // Five turns leave the poison in place until its holder's next turn comes round.
  poison.applyTurns = 5;
  // The sign turns the heal into damage, so this buff works as a poison.
  poison.pAtkHealRate = -1;
  venom.buffs.push_back(poison);

  BaseGamePlayManager::StartStage(*host_, Stage("STAGE_1_1"), nullptr);
  ASSERT_NE(Manager(), nullptr);
  Manager()->SetIsAutoPlay(true);
  // Waits until someone is active, by which time the fighters are placed and can be given the
  // poison.
  ASSERT_TRUE(StepUntil([&] { return Manager()->GetBattle() && Manager()->GetBattle()->ActiveCharacter; }));
  Battle& battle = *Manager()->GetBattle();
  BaseCharacterEntity* first = battle.ActiveCharacter;
  // Everyone but the first actor holds a poison that kills at its next tick.
  for (BattleSide* side : {&battle.playerFormation, &battle.foeFormation})
    for (BaseCharacterEntity* c : side->Characters) {
      // The first actor's turn has already begun, so it is spared and serves as the caster of the
      // poison.
      if (c == first) continue;
      c->ApplyBuff(first, 1, &venom, 0);
      // A buff is found by its skill's id and its index within the skill. The check makes sure
      // that the poison took hold, without which the test would prove nothing.
      ASSERT_NE(c->FindBuff("TEST_VENOM_0"), nullptr) << c->Label();
      // At 1 HP the next tick is deadly whatever its exact size.
      c->SetHp(1);
    }
  // Attached after the wounds are set, so that it sees only what happens in the fight that
  // follows.
  TurnStarts turns;
  battle.listeners.push_back(&turns);
  bool over = false;
  Manager()->onWin = [&](const service::FinishStageResult&) { over = true; };
  Manager()->onLose = [&] { over = true; };
  ASSERT_TRUE(StepUntil([&] { return over; })) << log_.Text();
  // Makes sure that the situation came up at least once; otherwise the empty list below would pass
  // without meaning.
  EXPECT_GE(turns.fellAtTurnStart, 1) << log_.Text();
  EXPECT_TRUE(turns.deadActors.empty()) << "the fallen acted: " << turns.deadActors.front();
}

TEST_F(SceneBattle, AManualTurnWaitsUntilAutoPlayIsSwitchedOn) {
  BaseGamePlayManager::StartStage(*host_, Stage("STAGE_1_1"), nullptr);
  ASSERT_NE(Manager(), nullptr);
  Manager()->SetIsAutoPlay(false);
  // Foes act by themselves, so the frames run on until a player character is active and has not
  // begun an action.
  ASSERT_TRUE(StepUntil([&] {
    Battle* battle = Manager()->GetBattle();
    auto* active = battle ? battle->ActiveCharacter : nullptr;
    return active && active->IsPlayerCharacter() && !active->IsDoingAction;
  }));
  BaseCharacterEntity* waiting = Manager()->GetBattle()->ActiveCharacter;
  // Three seconds of frames, in which the same character must stay active without acting.
  for (int i = 0; i < 90; ++i) world_->Step(1.0f / 30.0f);
  EXPECT_EQ(Manager()->GetBattle()->ActiveCharacter, waiting);
  EXPECT_FALSE(waiting->IsDoingAction);
  Manager()->SetIsAutoPlay(true);
  world_->Step(1.0f / 30.0f);
  // After one frame the action may be running or already over with the turn passed on; either
  // shows that the wait has ended.
  EXPECT_TRUE(waiting->IsDoingAction || Manager()->GetBattle()->ActiveCharacter != waiting);
}

}  // namespace
}  // namespace qelvar::battle::testing

namespace qelvar::battle::testing {
namespace {

TEST_F(SceneBattle, ATouchOnAFoePicksItAsTheTarget) {
  BaseGamePlayManager::StartStage(*host_, Stage("STAGE_1_1"), nullptr);
  ASSERT_NE(Manager(), nullptr);
  Manager()->SetIsAutoPlay(false);
  // A touch can choose a target only while a player character waits for its order, so auto-play is
  // off and the frames run up to that point.
  ASSERT_TRUE(StepUntil([&] {
    Battle* battle = Manager()->GetBattle();
    auto* active = battle ? battle->ActiveCharacter : nullptr;
    return active && active->IsPlayerCharacter() && !active->IsDoingAction;
  }));
  Battle& battle = *Manager()->GetBattle();
  BaseCharacterEntity* active = battle.ActiveCharacter;
  BaseCharacterEntity* foe = battle.GetFoes(*active).front();
  // The rules keep the foe and the scene keeps its view; in this scene the view is a
  // CharacterEntity, whose body gives the place to touch.
  auto* view = static_cast<CharacterEntity*>(foe->view);
  ASSERT_NE(view, nullptr);
  auto* camera = Manager()->inputCamera.Get();
  ASSERT_NE(camera, nullptr);
  // A touch on an ally is refused; one on the foe's body starts the attack.
  auto touch = [&](CharacterEntity& at) {
    // The body's position is projected through the manager's camera at the moment of the touch, so
    // the pointer lands where the character is drawn in that frame.
    const auto screen = camera->WorldToScreen(at.BodyEffectContainer().WorldPosition());
    platform::input::Input::Of(*world_).SimulatePointerDown({screen.x, screen.y});
    // Press and release each get a frame of their own, so the game sees them as two events.
    world_->Step(1.0f / 30.0f);
    platform::input::Input::Of(*world_).SimulatePointerUp({screen.x, screen.y});
    world_->Step(1.0f / 30.0f);
  };
  // The refused touch comes first: once an attack has started, a touch on an ally would no longer
  // show anything.
  touch(*static_cast<CharacterEntity*>(active->view));
  EXPECT_FALSE(active->IsDoingAction);
  touch(*view);
  EXPECT_TRUE(active->IsDoingAction);
  EXPECT_EQ(active->ActionTarget, foe);
  EXPECT_FALSE(foe->selectable) << "the marks go once a target is taken";
}

}  // namespace
}  // namespace qelvar::battle::testing

namespace qelvar::battle::testing {
namespace {

struct FinishFailureCase {
  const char* what;
  const char* error;
  bool retried;  // confirming the error sends the finish again
};

class FinishFailure : public SceneBattle, public ::testing::WithParamInterface<FinishFailureCase> {};

TEST_P(FinishFailure, IsShownAndRetriedOnlyWhileTheSessionHolds) {
  const FinishFailureCase& c = GetParam();
  // Just one finish fails, so a retry reaches the real service and succeeds.
  service_->finishFailures = 1;
  service_->finishError = c.error;
  BaseGamePlayManager::StartStage(*host_, Stage("STAGE_1_1"), nullptr);
  ASSERT_NE(Manager(), nullptr);
  Manager()->SetIsAutoPlay(true);
  ASSERT_TRUE(StepUntil([&] { return !host_->errors.empty(); })) << c.what;
  EXPECT_EQ(host_->errors.front(), c.error);
  // Kept before the error is confirmed, to be compared with the sessions that were sent.
  const std::string session = host_->playingBattle.session;
  // Neither call may send another finish while the failed one still waits for its confirmation, or
  // the won battle could be reported as given up.
  Manager()->Giveup({});
  Manager()->Restart();
  EXPECT_EQ(service_->finishedSessions.size(), 1u) << "give-up and restart wait for the win";
  ASSERT_TRUE(host_->pendingConfirm);
  // Stands for the player closing the error message; what follows depends on the error alone.
  host_->pendingConfirm();
  if (c.retried) {
    // The retry must carry the same session as the first attempt, and just one success is reported
    // to the host.
    EXPECT_EQ(service_->finishedSessions, (std::vector<std::string>{session, session})) << c.what;
    EXPECT_EQ(host_->finishes.size(), 1u) << c.what;
  } else {
    // With the session or login gone a second attempt could not succeed, so nothing is sent and
    // the battle is left for the manage scene.
    EXPECT_EQ(service_->finishedSessions.size(), 1u) << c.what;
    EXPECT_EQ(host_->manageLoads, 1) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Errors, FinishFailure,
                         ::testing::Values(FinishFailureCase{"a passing fault is sent again", "ERROR_UNKNOW",
                                                             true},
                                           FinishFailureCase{"a dead session leaves the battle",
                                                             "ERROR_INVALID_BATTLE_SESSION", false},
                                           FinishFailureCase{"a dead login leaves the battle",
                                                             "ERROR_INVALID_LOGIN_TOKEN", false}),
                         ::qelvar::support::CaseName<FinishFailureCase>);

}  // namespace
}  // namespace qelvar::battle::testing

namespace qelvar::battle::testing {
namespace {

struct RatingCase {
  int dead;
  int rating;
};

class WinRating : public SceneBattle, public ::testing::WithParamInterface<RatingCase> {};

// The battle is not fought. The chosen number of party members is set to 0 HP and the win is
// called directly, so the count that is sent is known in advance.
TEST_P(WinRating, TheServiceRatesTheWinFromTheDeadSent) {
  const RatingCase& c = GetParam();
  BaseGamePlayManager::StartStage(*host_, Stage("STAGE_1_1"), nullptr);
  // The battle may appear some frames after the stage start, so both the manager and its battle
  // are waited for.
  ASSERT_TRUE(StepUntil([&] { return Manager() && Manager()->GetBattle(); }));
  auto& party = Manager()->GetBattle()->playerFormation.Characters;
  // The loop below indexes the party, so the party must have at least as many members as the case
  // has dead.
  ASSERT_GE(party.size(), static_cast<size_t>(c.dead));
  for (int i = 0; i < c.dead; ++i) party[static_cast<size_t>(i)]->SetHp(0);
  Manager()->WinGame();
  // Checks what was sent apart from the rating that came back, so a failure shows whether the
  // count or the rating is wrong.
  ASSERT_EQ(service_->sentDeadCharacters, std::vector<int32_t>{c.dead});
  ASSERT_EQ(host_->finishes.size(), 1u);
  EXPECT_EQ(host_->finishes[0].rating, c.rating);
}

// The rating is 3 less the dead: 3, 2, 1, and for three dead 0 raised to 1. The last two cases
// share a rating, and the last one holds the lower bound.
INSTANTIATE_TEST_SUITE_P(Dead, WinRating,
                         ::testing::Values(RatingCase{0, 3}, RatingCase{1, 2}, RatingCase{2, 1},
                                           RatingCase{3, 1}),
                         [](const auto& info) { return std::to_string(info.param.dead) + "Dead"; });

}  // namespace
}  // namespace qelvar::battle::testing
