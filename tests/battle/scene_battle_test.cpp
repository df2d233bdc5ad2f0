// Whole battles in the battle scene, stepped headless with a fixed frame time,
// through the local SQLite service.

#include "battle/character_entity.h"
#include "platform/input/input.h"
#include "platform/scene/camera.h"
#include "scene_battle_fixture.h"
#include "service/base_game_service.h"
#include "support/files.h"

namespace qelvar::battle::testing {
namespace {

TEST_F(SceneBattle, ASeededBattlePlaysTheGoldenTurnLog) {
  BaseGamePlayManager::StartStage(*host_, Stage("STAGE_1_1"), nullptr);
  ASSERT_NE(Manager(), nullptr) << "the stage start loads the battle scene";
  Manager()->SetIsAutoPlay(true);
  bool won = false;
  Manager()->onWin = [&](const service::FinishStageResult&) { won = true; };
  ASSERT_TRUE(StepUntil([&] { return won; })) << log_.Text();

  const fs::path golden = fs::path(QELVAR_CONTENT_DIR).parent_path() / "tests/battle/data/golden_battle.log";
  if (std::getenv("QELVAR_UPDATE_GOLDEN")) support::WriteFile(golden, log_.Text());
  EXPECT_EQ(log_.Text(), support::ReadFile(golden))
      << "seed 1; set QELVAR_UPDATE_GOLDEN=1 to rewrite the golden file";
}

TEST_F(SceneBattle, AWinIsReportedOnceWithTheRatingFromTheDead) {
  BaseGamePlayManager::StartStage(*host_, Stage("STAGE_1_1"), nullptr);
  ASSERT_NE(Manager(), nullptr);
  Manager()->SetIsAutoPlay(true);
  Manager()->SetIsSpeedMultiply(true);
  int wins = 0;
  Manager()->onWin = [&](const service::FinishStageResult&) { ++wins; };
  ASSERT_TRUE(StepUntil([&] { return wins > 0; }));
  for (int i = 0; i < 200; ++i) world_->Step(1.0f / 30.0f);
  Manager()->WinGame();  // a second call sends nothing more
  EXPECT_EQ(wins, 1);
  ASSERT_EQ(host_->finishes.size(), 1u);
  const int dead = Manager()->CountDeadCharacters();
  EXPECT_EQ(host_->finishes[0].rating, std::max(1, 3 - dead));
  ASSERT_NE(host_->finishes[0].clearStage, nullptr);
  EXPECT_EQ(host_->finishes[0].clearStage->dataId, "STAGE_1_1");
  EXPECT_EQ(world_->TimeScale(), 1.0f) << "double speed ends with the battle";
}

TEST_F(SceneBattle, TwoRunsWithOneSeedPlayAlike) {
  auto play = [&] {
    log_.lines.clear();
    BaseGamePlayManager::StartStage(*host_, Stage("STAGE_1_1"), nullptr);
    Manager()->SetIsAutoPlay(true);
    bool over = false;
    Manager()->onWin = [&](const service::FinishStageResult&) { over = true; };
    Manager()->onLose = [&] { over = true; };
    EXPECT_TRUE(StepUntil([&] { return over; }));
    return log_.Text();
  };
  const std::string first = play();
  EXPECT_EQ(play(), first);
}

TEST_F(SceneBattle, ALostBattleRevivesThePartyAndKeepsTheFoesHurt) {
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
  std::vector<float> foeHp;
  for (auto* foe : battle.foeFormation.Characters) foeHp.push_back(foe->Hp());

  int reviveErrors = 0;
  Manager()->Revive([&] { ++reviveErrors; });
  EXPECT_EQ(reviveErrors, 0);
  EXPECT_TRUE(host_->errors.empty()) << host_->errors.front();
  EXPECT_FALSE(Manager()->isEnding);
  for (auto* c : battle.playerFormation.Characters) EXPECT_EQ(c->Hp(), static_cast<float>(c->MaxHp()));
  for (size_t i = 0; i < foeHp.size(); ++i) EXPECT_EQ(battle.foeFormation.Characters[i]->Hp(), foeHp[i]);
  ASSERT_NE(battle.ActiveCharacter, nullptr) << "the fight goes on at once";

  ASSERT_TRUE(StepUntil([&] { return losses == 2; }));
  Manager()->Giveup({});
  EXPECT_EQ(host_->reloads, 1) << "give-up reloads the player data and goes to the manage scene";
  Manager()->Giveup({});
  EXPECT_EQ(host_->reloads, 1) << "the session was finished once";
}

TEST_F(SceneBattle, ABrokenStageGoesBackToTheManageScene) {
  platform::core::LogCapture capture({.silenceStderr = true});
  data::Stage broken;
  broken.id = "STAGE_1_1";  // the service knows it; the copy has no waves
  BaseGamePlayManager::StartStage(*host_, &broken, nullptr);
  world_->Step(1.0f / 30.0f);
  EXPECT_EQ(host_->manageLoads, 1);
  EXPECT_TRUE(capture.Contains(platform::core::LogLevel::Error, "no waves"));
}

TEST_F(SceneBattle, TheSettingsAreKeptInThePreferences) {
  BaseGamePlayManager::StartStage(*host_, Stage("STAGE_1_1"), nullptr);
  ASSERT_NE(Manager(), nullptr);
  EXPECT_FALSE(Manager()->IsAutoPlay());
  Manager()->SetIsAutoPlay(true);
  Manager()->SetIsSpeedMultiply(true);
  EXPECT_EQ(prefs_->GetInt(service::BaseGameService::PREFS_IS_AUTO_PLAY), 1);
  EXPECT_EQ(prefs_->GetInt(service::BaseGameService::PREFS_IS_SPEED_MULTIPLY), 1);
  platform::core::Preferences reread({dir_ / "prefs.json"});
  EXPECT_EQ(reread.GetInt(service::BaseGameService::PREFS_IS_AUTO_PLAY), 1) << "saved at once";
  world_->Step(1.0f / 30.0f);
  EXPECT_EQ(world_->TimeScale(), 2.0f);
  Manager()->isPaused = true;
  world_->Step(1.0f / 30.0f);
  EXPECT_EQ(world_->TimeScale(), 0.0f);
}

TEST_F(SceneBattle, AManualTurnWaitsUntilAutoPlayIsSwitchedOn) {
  BaseGamePlayManager::StartStage(*host_, Stage("STAGE_1_1"), nullptr);
  ASSERT_NE(Manager(), nullptr);
  Manager()->SetIsAutoPlay(false);
  ASSERT_TRUE(StepUntil([&] {
    Battle* battle = Manager()->GetBattle();
    auto* active = battle ? battle->ActiveCharacter : nullptr;
    return active && active->IsPlayerCharacter() && !active->IsDoingAction;
  }));
  BaseCharacterEntity* waiting = Manager()->GetBattle()->ActiveCharacter;
  for (int i = 0; i < 90; ++i) world_->Step(1.0f / 30.0f);
  EXPECT_EQ(Manager()->GetBattle()->ActiveCharacter, waiting);
  EXPECT_FALSE(waiting->IsDoingAction);
  Manager()->SetIsAutoPlay(true);
  world_->Step(1.0f / 30.0f);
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
  ASSERT_TRUE(StepUntil([&] {
    Battle* battle = Manager()->GetBattle();
    auto* active = battle ? battle->ActiveCharacter : nullptr;
    return active && active->IsPlayerCharacter() && !active->IsDoingAction;
  }));
  Battle& battle = *Manager()->GetBattle();
  BaseCharacterEntity* active = battle.ActiveCharacter;
  BaseCharacterEntity* foe = battle.GetFoes(*active).front();
  auto* view = static_cast<CharacterEntity*>(foe->view);
  ASSERT_NE(view, nullptr);
  auto* camera = Manager()->inputCamera.Get();
  ASSERT_NE(camera, nullptr);
  // A touch on an ally is refused; one on the foe's body starts the attack.
  auto touch = [&](CharacterEntity& at) {
    const auto screen = camera->WorldToScreen(at.BodyEffectContainer().WorldPosition());
    platform::input::Input::Of(*world_).SimulatePointerDown({screen.x, screen.y});
    world_->Step(1.0f / 30.0f);
    platform::input::Input::Of(*world_).SimulatePointerUp({screen.x, screen.y});
    world_->Step(1.0f / 30.0f);
  };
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
  service_->finishFailures = 1;
  service_->finishError = c.error;
  BaseGamePlayManager::StartStage(*host_, Stage("STAGE_1_1"), nullptr);
  ASSERT_NE(Manager(), nullptr);
  Manager()->SetIsAutoPlay(true);
  ASSERT_TRUE(StepUntil([&] { return !host_->errors.empty(); })) << c.what;
  EXPECT_EQ(host_->errors.front(), c.error);
  const std::string session = host_->playingBattle.session;
  Manager()->Giveup({});
  Manager()->Restart();
  EXPECT_EQ(service_->finishedSessions.size(), 1u) << "give-up and restart wait for the win";
  ASSERT_TRUE(host_->pendingConfirm);
  host_->pendingConfirm();
  if (c.retried) {
    EXPECT_EQ(service_->finishedSessions, (std::vector<std::string>{session, session})) << c.what;
    EXPECT_EQ(host_->finishes.size(), 1u) << c.what;
  } else {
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
                                                             "ERROR_INVALID_LOGIN_TOKEN", false}));

}  // namespace
}  // namespace qelvar::battle::testing

namespace qelvar::battle::testing {
namespace {

struct RatingCase {
  int dead;
  int rating;
};

class WinRating : public SceneBattle, public ::testing::WithParamInterface<RatingCase> {};

TEST_P(WinRating, TheServiceRatesTheWinFromTheDeadSent) {
  const RatingCase& c = GetParam();
  BaseGamePlayManager::StartStage(*host_, Stage("STAGE_1_1"), nullptr);
  ASSERT_TRUE(StepUntil([&] { return Manager() && Manager()->GetBattle(); }));
  auto& party = Manager()->GetBattle()->playerFormation.Characters;
  ASSERT_GE(party.size(), static_cast<size_t>(c.dead));
  for (int i = 0; i < c.dead; ++i) party[static_cast<size_t>(i)]->SetHp(0);
  Manager()->WinGame();
  ASSERT_EQ(service_->sentDeadCharacters, std::vector<int32_t>{c.dead});
  ASSERT_EQ(host_->finishes.size(), 1u);
  EXPECT_EQ(host_->finishes[0].rating, c.rating);
}

INSTANTIATE_TEST_SUITE_P(Dead, WinRating,
                         ::testing::Values(RatingCase{0, 3}, RatingCase{1, 2}, RatingCase{2, 1},
                                           RatingCase{3, 1}));

}  // namespace
}  // namespace qelvar::battle::testing
