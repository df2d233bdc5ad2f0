// Stamina, starting and finishing stages, and revival, on every back end.

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <set>

#include "game_rules_fixture.h"

namespace qelvar::rules_testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int64_t kMinute = 60'000;
constexpr int kMax = kStaminaMaxAtLevel1;  // 10, recovering 1 per 5 minutes

// Nothing in this file advances the manual clock, so Now() stays the same through a test and
// stored times can be compared exactly; time passes by writing a stamina row with an older
// recovery time.
class StageRules : public GameRulesTest {
 protected:
  int64_t Now() const { return clock_.NowMilliseconds(); }
  // The stamina refresh that every token check runs.
  void Refresh() { ASSERT_TRUE(ValidateLoginToken(Me(), player_->loginToken, false).Success()); }
  // A running battle of a stage, paid from a full store of stamina.
  std::string Started(const std::string& stageId = kStage1) {
    // Overwrites the stored stamina and its time, so a case that checks stamina sets its own
    // values after calling this. Calling it again also ends the battle still running.
    SetStamina(1000, Now());
    StartStageResult started = StartStage(stageId);
    EXPECT_TRUE(started.Success()) << started.error;
    return started.session;
  }
};
INSTANTIATE_TEST_SUITE_P(Backends, StageRules, ::testing::ValuesIn(AllBackends()), BackendName);

// --- stamina ----------------------------------------------------------------

TEST_P(StageRules, RefreshRegainsWholePeriodsUpToTheMaximum) {
  QELVAR_NOT_REMOTE("a server sign-in opens a session only, and a stored login is never resumed: no operation there refreshes the stamina alone");
  SignedIn();
  struct Case {
    const char* what;
    int amount;
    int64_t ago;  // since the stored recovery time
    int expected;
    bool timeMoves;
  };
  // At 1 point per 5 minutes, 12 minutes hold 2 whole periods and 5 becomes 7, while 4 minutes
  // hold none. Thirty days would give 8640 points and stop at 10. A time in the future is reset to
  // now, or no point would return until the clock had caught up.
  const Case cases[] = {
      {.what = "12 minutes give 2 points; the rest of the period is dropped",
       .amount = 5,
       .ago = 12 * kMinute,
       .expected = 7,
       .timeMoves = true},
      {.what = "4 minutes are not a whole period",
       .amount = 5,
       .ago = 4 * kMinute,
       .expected = 5,
       .timeMoves = false},
      {.what = "a long time offline fills up to the maximum",
       .amount = 0,
       .ago = 30LL * 24 * 60 * kMinute,
       .expected = kMax,
       .timeMoves = true},
      {.what = "at the maximum nothing changes",
       .amount = kMax,
       .ago = 60 * kMinute,
       .expected = kMax,
       .timeMoves = false},
      {.what = "above the maximum nothing changes",
       .amount = kMax + 5,
       .ago = 60 * kMinute,
       .expected = kMax + 5,
       .timeMoves = false},
      {.what = "a time ahead of the clock regains nothing and counts from now",
       .amount = 5,
       .ago = -60 * kMinute,
       .expected = 5,
       .timeMoves = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetStamina(c.amount, Now() - c.ago);
    Refresh();
    player::PlayerStaminaPtr stamina = StoredStamina();
    EXPECT_EQ(stamina->amount, c.expected);
    EXPECT_EQ(stamina->recoveredTime, c.timeMoves ? Now() : Now() - c.ago);
  }
}

TEST_P(StageRules, EverySignInRefreshesTheStoredStamina) {
  QELVAR_NOT_REMOTE("a server sign-in opens a session only, and a stored login is never resumed: no operation there refreshes the stamina alone");
  SignedIn();
  using SignIn = std::function<PlayerResult()>;
  // The lambdas capture by reference and read player_ when called, so token validation, which
  // comes last, runs with the player the guest login left there.
  const std::pair<const char*, SignIn> ways[] = {
      {"login", [&] { return Login("alice", "secret"); }},
      {"guest login", [&] {
         // The first call's answer is dropped, and the second signs in to an account that exists
         // by then. When stamina is due, the first call regains it and the second finds no whole
         // period left.
         GuestLogin("device-of-alice");
         return GuestLogin("device-of-alice");
       }},
      {"token validation", [&] { return ValidateLoginToken(Me(), player_->loginToken, false); }},
  };
  for (const auto& [what, signIn] : ways) {
    SCOPED_TRACE(what);
    // Signs in once beforehand so that the stamina row written below belongs to the player this
    // way leads to.
    PlayerResult signedIn = signIn();
    ASSERT_TRUE(signedIn.Success()) << signedIn.error;
    player_ = signedIn.player;
    As(player_);
    // Ten minutes are two periods, so 2 becomes 4 and the time moves to now.
    SetStamina(2, Now() - 10 * kMinute);
    signedIn = signIn();
    ASSERT_TRUE(signedIn.Success()) << signedIn.error;
    player_ = signedIn.player;
    EXPECT_EQ(StoredStamina()->amount, 4);
    EXPECT_EQ(StoredStamina()->recoveredTime, Now());
  }
}

TEST_P(StageRules, TheMaximumGrowsWithThePlayersLevel) {
  QELVAR_NOT_REMOTE("a server sign-in opens a session only, and a stored login is never resumed: no operation there refreshes the stamina alone");
  SignedIn();
  InStorage([&](StorageTransaction& txn) {
    player::PlayerPtr me = txn.FindPlayer(Me());
    // The maximum follows the level, and the level is derived from the stored exp, so the exp is
    // what gets written.
    me->exp = content_->PlayerExpForLevel(kPlayerMaxLevel);
    txn.UpdatePlayerExp(*me);
  });
  // 1000 minutes are 200 periods, far more than either maximum, so the stored amount shows which
  // cap applied.
  SetStamina(0, Now() - 1000 * kMinute);
  Refresh();
  EXPECT_EQ(StoredStamina()->amount, 30) << "the top level's maximum, not level 1's " << kMax;
}

TEST_P(StageRules, EveryUnitLastsItsOwnTime) {
  QELVAR_NOT_REMOTE("a server sign-in opens a session only, and a stored login is never resumed: no operation there refreshes the stamina alone");
  SignedIn();
  struct Unit {
    data::StaminaUnit unit;
    int64_t milliseconds;
  };
  const Unit units[] = {{data::StaminaUnit::Seconds, 1000},
                        {data::StaminaUnit::Minutes, kMinute},
                        {data::StaminaUnit::Hours, 60 * kMinute},
                        {data::StaminaUnit::Days, 24 * 60 * kMinute}};
  for (const Unit& u : units) {
    SCOPED_TRACE(static_cast<int>(u.unit));
    // The running service reads this same content, so the new unit counts from the next refresh;
    // each test builds its own content, so nothing needs restoring.
    content_->stageStamina.recoverUnit = u.unit;
    const int64_t period = content_->stageStamina.recoverDuration * u.milliseconds;
    // One millisecond past two periods gives 1 + 2 = 3; below, one millisecond short of a single
    // period gives nothing. The narrow margin catches a wrong unit or a rounding up.
    SetStamina(1, Now() - 2 * period - 1);
    Refresh();
    EXPECT_EQ(StoredStamina()->amount, 3) << "two whole periods";
    SetStamina(1, Now() - period + 1);
    Refresh();
    EXPECT_EQ(StoredStamina()->amount, 1) << "not quite one";
  }
}

TEST_P(StageRules, APaymentFromAboveTheMaximumKeepsTheRecoveryTime) {
  SignedIn();
  const int64_t then = Now() - 3 * kMinute;
  // 10 + 3 + 1 = 14 pays down to 11, still above the maximum, so no recovery starts and the old
  // time stays.
  SetStamina(kMax + kStage1Stamina + 1, then);
  ASSERT_TRUE(StartStage(kStage1).Success());
  EXPECT_EQ(StoredStamina()->amount, kMax + 1);
  EXPECT_EQ(StoredStamina()->recoveredTime, then);
}

TEST_P(StageRules, AStartLeavesFinishedBattlesAlone) {
  SignedIn();
  const std::string won = Started();
  ASSERT_TRUE(FinishStage(won, kWin, 0).Success());
  const std::string running = Started();
  ASSERT_TRUE(StoredBattle(won));
  EXPECT_EQ(StoredBattle(won)->battleResult, kWin);
  Started();
  EXPECT_FALSE(StoredBattle(running)) << "only the running one is dropped";
  EXPECT_TRUE(StoredBattle(won));
}

TEST_P(StageRules, ADropOfAQuarterFallsAboutOnceInFourWins) {
  SignedIn();
  // Find returns a const pointer; the test owns the content, so it edits the stage in place and
  // the lookup stays valid.
  auto* stage = const_cast<data::BaseStage*>(content_->Stages.Find(kStageFixed));
  data::ItemDrop ore;
  ore.item = content_->Items.Find(kOre);
  ore.amount = 1;
  ore.randomRate = 0.25f;
  stage->rewardItems = {ore};
  // 400 wins at a quarter give 100 drops on average with a standard deviation of sqrt(400 * 0.25 *
  // 0.75), about 8.7; four of them make about 35, hence the bounds 65 and 135.
  constexpr int kWins = 400;
  int drops = 0;
  for (int i = 0; i < kWins; ++i) {
    FinishStageResult won = FinishStage(Started(kStageFixed), kWin, 0);
    ASSERT_TRUE(won.Success()) << won.error;
    drops += static_cast<int>(won.rewardItems.size());
  }
  // Four standard deviations either side of 100.
  EXPECT_GT(drops, 65);
  EXPECT_LT(drops, 135);
}

TEST_P(StageRules, ANewPlayerStartsWithFullStaminaWhateverTheUnit) {
  int n = 0;
  for (data::StaminaUnit unit : {data::StaminaUnit::Seconds, data::StaminaUnit::Minutes,
                                 data::StaminaUnit::Hours, data::StaminaUnit::Days}) {
    SCOPED_TRACE(static_cast<int>(unit));
    content_->stageStamina.recoverUnit = unit;
    // Start stamina is written at registration, so each unit needs a new player, and n keeps the
    // usernames apart.
    SignedIn("player" + std::to_string(n++));
    EXPECT_EQ(StoredStamina()->amount, kMax);
  }
}

// --- start ------------------------------------------------------------------

TEST_P(StageRules, StartPaysStaminaAndOpensARunningBattle) {
  SignedIn();
  // The hour-old time is what makes this case sharp: counted from there, 12 points would have come
  // back and refilled the 3 just paid. The answer must show 7 and a recovery time of now.
  SetStamina(kMax, Now() - 60 * kMinute);
  StartStageResult started = StartStage(kStage1);
  ASSERT_TRUE(started.Success()) << started.error;
  EXPECT_TRUE(platform::core::IsGuid(started.session));
  ASSERT_TRUE(started.stamina);
  EXPECT_EQ(started.stamina->amount, kMax - kStage1Stamina);
  EXPECT_EQ(started.stamina->recoveredTime, Now()) << "recovery counts from dropping below the maximum";

  player::PlayerBattlePtr battle = StoredBattle(started.session);
  ASSERT_TRUE(battle);
  EXPECT_TRUE(platform::core::IsGuid(battle->id));
  EXPECT_NE(battle->id, battle->session);
  EXPECT_EQ(battle->dataId, kStage1);
  EXPECT_EQ(battle->battleResult, kRunning);
  EXPECT_EQ(battle->rating, 0);
}

TEST_P(StageRules, PaymentRecoversFirstAndBelowTheMaximumKeepsTheRecoveryTime) {
  SignedIn();
  struct Case {
    const char* what;
    int amount;
    int64_t ago;
    bool paid;
    int after;
    int64_t timeAgo;  // of the stored recovery time after the call
  };
  // The stage costs 3. First case: 5 - 3 = 2, then 12 minutes add 2, which makes 4. Third case: 2
  // is too little, but an hour's 12 points fill it to 10 before the payment, which leaves 7.
  const Case cases[] = {
      {.what = "the refresh after paying adds the regained points",
       .amount = 5,
       .ago = 12 * kMinute,
       .paid = true,
       .after = 5 - 3 + 2,
       .timeAgo = 0},
      {.what = "paying all that is stored leaves 0",
       .amount = kStage1Stamina,
       .ago = 0,
       .paid = true,
       .after = 0,
       .timeAgo = 0},
      {.what = "one short is paid once time has brought the point back",
       .amount = kStage1Stamina - 1,
       .ago = 60 * kMinute,
       .paid = true,
       .after = kMax - kStage1Stamina,
       .timeAgo = 0},
      {.what = "one short with no time passed fails and changes nothing",
       .amount = kStage1Stamina - 1,
       .ago = 0,
       .paid = false,
       .after = kStage1Stamina - 1,
       .timeAgo = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetStamina(c.amount, Now() - c.ago);
    StartStageResult started = StartStage(kStage1);
    EXPECT_EQ(started.error, c.paid ? "" : Code::NOT_ENOUGH_STAGE_STAMINA);
    EXPECT_EQ(StoredStamina()->amount, c.after);
    EXPECT_EQ(StoredStamina()->recoveredTime, Now() - c.timeAgo);
  }
}

TEST_P(StageRules, StartErrorsInOrderAndAFailedPaymentStillDropsTheRunningBattle) {
  SignedIn();
  const std::string running = Started();
  As(Me(), "wrong-token");
  // Token and stage are both wrong here, and the token error wins, which fixes the order of the
  // two checks.
  EXPECT_EQ(StartStage("no-such-stage").error, Code::INVALID_LOGIN_TOKEN);
  As(player_);
  EXPECT_EQ(StartStage("no-such-stage").error, Code::INVALID_STAGE_DATA);
  EXPECT_TRUE(StoredBattle(running)) << "an unknown stage touches nothing";

  // Started left plenty of stamina, so it is emptied, with the time at now so that no point comes
  // back.
  SetStamina(0, Now());
  EXPECT_EQ(StartStage(kStage1).error, Code::NOT_ENOUGH_STAGE_STAMINA);
  // The drop of the old battle is kept although the start itself failed, so that session cannot be
  // finished any more.
  EXPECT_FALSE(StoredBattle(running));
  EXPECT_EQ(FinishStage(running, kWin, 0).error, Code::INVALID_BATTLE_SESSION);
}

TEST_P(StageRules, ASecondStartEndsTheFirstBattle) {
  SignedIn();
  const std::string first = Started();
  const std::string second = Started();
  EXPECT_FALSE(StoredBattle(first));
  EXPECT_EQ(FinishStage(first, kWin, 0).error, Code::INVALID_BATTLE_SESSION);
  EXPECT_TRUE(FinishStage(second, kWin, 0).Success());
}

// --- finish -----------------------------------------------------------------

TEST_P(StageRules, RatingCountsTheFallenCharacters) {
  SignedIn();
  struct Case {
    uint16_t result;
    int dead;
    int rating;
  };
  // A win rates 3 minus the fallen, held between 1 and 3: 2 fallen give 1, 5 fallen would give -2
  // and count as 1, and -4 would give 7 and counts as 3. The two results that are not a win rate 0
  // and are still stored as sent.
  const Case cases[] = {{.result = kWin, .dead = 0, .rating = 3},
                        {.result = kWin, .dead = 1, .rating = 2},
                        {.result = kWin, .dead = 2, .rating = 1},
                        {.result = kWin, .dead = 3, .rating = 1},
                        {.result = kWin, .dead = 5, .rating = 1},
                        {.result = kWin, .dead = -4, .rating = 3},  // a negative count cannot rate above 3
                        {.result = kLose, .dead = 0, .rating = 0},
                        {.result = 7, .dead = 0, .rating = 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "result " << c.result << ", dead " << c.dead);
    const std::string session = Started();
    FinishStageResult finished = FinishStage(session, c.result, c.dead);
    ASSERT_TRUE(finished.Success()) << finished.error;
    EXPECT_EQ(finished.rating, c.rating);
    EXPECT_EQ(StoredBattle(session)->battleResult, c.result);
    EXPECT_EQ(StoredBattle(session)->rating, c.rating);
  }
}

TEST_P(StageRules, ALossPaysNothing) {
  SignedIn();
  const std::string session = Started();
  FinishStageResult finished = FinishStage(session, kLose, 0);
  ASSERT_TRUE(finished.Success()) << finished.error;
  EXPECT_FALSE(finished.player);
  EXPECT_FALSE(finished.clearStage);
  EXPECT_THAT(finished.updateCurrencies, IsEmpty());
  EXPECT_THAT(finished.rewardItems, IsEmpty());
  EXPECT_EQ(StoredPlayer()->exp, 0);
  EXPECT_EQ(Balance(kSoft), kSoftStart);
  EXPECT_EQ(ClearStageList().list.size(), 0u);
}

TEST_P(StageRules, AWinPaysExpCurrencyAndDropsAndRecordsTheClear) {
  SignedIn();
  PlayerItemPtr hero = Give(kHero);
  Place(hero->id, kFormation1, 0);  // with CHAR_A and CHAR_B from the start data: three characters
  Place("", kFormation1, 3);        // an emptied position does not lower the share
  PlayerItemPtr dust = Give(kDust, 7);
  const std::string session = Started();

  FinishStageResult won = FinishStage(session, kWin, 1);
  ASSERT_TRUE(won.Success()) << won.error;
  EXPECT_EQ(won.rating, 2);
  EXPECT_EQ(won.rewardPlayerExp, kStage1PlayerExp);
  ASSERT_TRUE(won.player);
  EXPECT_EQ(won.player->exp, kStage1PlayerExp);
  EXPECT_EQ(StoredPlayer()->exp, kStage1PlayerExp);

  // Integer division: the pool is split evenly among the three placed characters and a remainder
  // is lost.
  const int share = kStage1CharacterExp / 3;
  EXPECT_EQ(won.rewardCharacterExp, share);
  for (const std::string& id : {hero->id, IdOf(kCharA), IdOf(kCharB)}) EXPECT_EQ(Stored(id)->exp, share);

  EXPECT_GE(won.rewardSoftCurrency, 10);
  EXPECT_LT(won.rewardSoftCurrency, 20);
  ASSERT_EQ(won.updateCurrencies.size(), 1u);
  EXPECT_EQ(won.updateCurrencies[0]->amount, kSoftStart + won.rewardSoftCurrency);
  EXPECT_EQ(Balance(kSoft), kSoftStart + won.rewardSoftCurrency);

  // 25 DUST onto a stack of 7: it fills to 10 and 10, 10 and 2 follow; the blade never drops.
  std::vector<int> rewarded;
  // rewardItems lists whole stacks with their amounts after the drop, which add up to 7 + 25 = 32
  // rather than to the 25 won.
  for (const PlayerItemPtr& item : won.rewardItems) {
    EXPECT_EQ(item->dataId, kDust);
    rewarded.push_back(item->amount);
  }
  EXPECT_THAT(rewarded, ElementsAre(10, 10, 10, 2));
  EXPECT_EQ(won.createItems.size(), 3u);
  for (const PlayerItemPtr& item : won.createItems) EXPECT_TRUE(platform::core::IsGuid(item->id));
  EXPECT_EQ(won.updateItems.size(), 4u) << "three characters and the topped-up stack";
  EXPECT_EQ(won.updateItems.back()->id, dust->id);
  EXPECT_THAT(Stacks(kDust), ElementsAre(10, 10, 10, 2));
  EXPECT_THAT(Stacks(kBlade), IsEmpty());
  EXPECT_THAT(won.deleteItemIds, IsEmpty());

  ASSERT_TRUE(won.clearStage);
  EXPECT_EQ(won.clearStage->dataId, kStage1);
  EXPECT_EQ(won.clearStage->bestRating, 2);
}

TEST_P(StageRules, WithNobodyInTheFormationNoCharacterExpIsPaid) {
  SignedIn();
  // The second formation has nobody placed, so there is no character count to divide the exp by;
  // the answer has to be 0.
  ASSERT_TRUE(SelectFormation(kFormation2).Success());
  const std::string session = Started();
  FinishStageResult won = FinishStage(session, kWin, 0);
  ASSERT_TRUE(won.Success()) << won.error;
  EXPECT_EQ(won.rewardCharacterExp, 0);
  EXPECT_THAT(won.updateItems, IsEmpty()) << "the DUST drop makes new stacks only";
}

TEST_P(StageRules, ABattleIsFinishedOnceAndTheClearKeepsTheBestRating) {
  SignedIn();
  const std::string first = Started();
  ASSERT_TRUE(FinishStage(first, kWin, 1).Success());
  const int32_t soft = Balance(kSoft);
  const int32_t exp = StoredPlayer()->exp;

  // This repeat would rate 3 and pay again if it were accepted; the stored rating of 2 shows that
  // it changed nothing.
  EXPECT_EQ(FinishStage(first, kWin, 0).error, Code::INVALID_BATTLE_SESSION) << "a finished battle pays once";
  EXPECT_EQ(Balance(kSoft), soft);
  EXPECT_EQ(StoredPlayer()->exp, exp);
  EXPECT_EQ(StoredBattle(first)->rating, 2);

  struct Case {
    int dead;
    int best;
  };
  // The order matters, as the cases share one clear row that starts at 2: a rating of 1 leaves 2,
  // a 3 raises it, and the following 2 leaves 3.
  for (const Case& c : {Case{.dead = 2, .best = 2}, Case{.dead = 0, .best = 3}, Case{.dead = 1, .best = 3}}) {
    SCOPED_TRACE(testing::Message() << "dead " << c.dead);
    FinishStageResult won = FinishStage(Started(), kWin, c.dead);
    ASSERT_TRUE(won.Success()) << won.error;
    EXPECT_EQ(won.clearStage->bestRating, c.best);
  }
  ASSERT_EQ(ClearStageList().list.size(), 1u);
  EXPECT_EQ(ClearStageList().list[0]->bestRating, 3);
}

TEST_P(StageRules, ALostBattleCannotBeFinishedAgainAsAWin) {
  SignedIn();
  const std::string session = Started();
  ASSERT_TRUE(FinishStage(session, kLose, 0).Success());
  EXPECT_EQ(FinishStage(session, kWin, 0).error, Code::INVALID_BATTLE_SESSION);
  EXPECT_EQ(StoredBattle(session)->battleResult, kLose);
}

TEST_P(StageRules, FinishErrorsInOrder) {
  player::PlayerPtr other = NewPlayer("bob");
  SignedIn();
  const std::string mine = Started();
  As(other);
  // Started would write the stamina of player_, not of bob, so he pays from what he got at
  // registration.
  const std::string theirs = StartStage(kStageFixed).session;
  ASSERT_FALSE(theirs.empty());

  As(Me(), "wrong-token");
  EXPECT_EQ(FinishStage(mine, kWin, 0).error, Code::INVALID_LOGIN_TOKEN);
  As(player_);
  EXPECT_EQ(FinishStage("no-such-session", kWin, 0).error, Code::INVALID_BATTLE_SESSION);
  // The answer is the same as for an unknown session, so it does not tell that the session exists.
  EXPECT_EQ(FinishStage(theirs, kWin, 0).error, Code::INVALID_BATTLE_SESSION) << "another player's session";
  EXPECT_EQ(StoredBattle(mine)->battleResult, kRunning);
}

TEST_P(StageRules, AWinOnAStageThatLeftTheGameDataClosesTheBattleWithoutRewards) {
  SignedIn();
  const std::string session = Started(kStageFixed);
  content_->stages.erase(
      std::remove(content_->stages.begin(), content_->stages.end(), content_->Stages.Find(kStageFixed)),
      content_->stages.end());
  // Setup runs again so that the lookup by id no longer finds the erased stage.
  content_->Setup();

  FinishStageResult won = FinishStage(session, kWin, 0);
  EXPECT_EQ(won.error, Code::INVALID_STAGE_DATA);
  EXPECT_EQ(StoredBattle(session)->battleResult, kWin) << "the close is kept";
  EXPECT_EQ(Balance(kSoft), kSoftStart);
  EXPECT_EQ(StoredPlayer()->exp, 0);
  // Because the close was saved despite the error, a second attempt finds no running battle to
  // finish.
  EXPECT_EQ(FinishStage(session, kWin, 0).error, Code::INVALID_BATTLE_SESSION);
}

TEST_P(StageRules, SoftCurrencyDrawsStayInTheirRange) {
  SignedIn();
  struct Case {
    const char* stage;
    int min;
    int max;  // included
  };
  // 19 is the highest draw of the first stage because its upper limit of 20 is left out; the other
  // two stages have a single possible amount, so both ends are equal.
  for (const Case& c :
       {Case{.stage = kStage1, .min = 10, .max = 19}, Case{.stage = kStageFixed, .min = 10, .max = 10},
        Case{.stage = kStageInverted, .min = 50, .max = 50}}) {
    SCOPED_TRACE(c.stage);
    std::set<int> drawn;
    // With ten equally likely values, 100 draws miss a given one with a chance of 0.9^100, below 1
    // in 30,000, so both ends should turn up.
    for (int i = 0; i < 100; ++i) {
      FinishStageResult won = FinishStage(Started(c.stage), kWin, 0);
      ASSERT_TRUE(won.Success()) << won.error;
      drawn.insert(won.rewardSoftCurrency);
    }
    // The set is sorted, so first and last are the lowest and highest draw: equality shows both
    // that no draw left the range and that its ends were reached.
    EXPECT_EQ(*drawn.begin(), c.min) << "seed " << kSeed;
    EXPECT_EQ(*drawn.rbegin(), c.max) << "seed " << kSeed;
  }
}

// --- revival ----------------------------------------------------------------

TEST_P(StageRules, RevivalCostsTheRevivePriceInHardCurrency) {
  SignedIn();
  const int price = content_->revivePrice;
  // One below the price must fail and leave the balance alone; the exact price must pass and leave
  // 0, which pins the comparison to the boundary.
  SetCurrency(kHard, price - 1);
  EXPECT_EQ(Revive().error, Code::NOT_ENOUGH_HARD_CURRENCY);
  EXPECT_EQ(Balance(kHard), price - 1);

  SetCurrency(kHard, price);
  CurrencyResult paid = Revive();
  ASSERT_TRUE(paid.Success()) << paid.error;
  ASSERT_EQ(paid.updateCurrencies.size(), 1u);
  EXPECT_EQ(paid.updateCurrencies[0]->dataId, kHard);
  EXPECT_EQ(paid.updateCurrencies[0]->amount, 0);
  EXPECT_EQ(Balance(kHard), 0);

  // The balance is 0 by now, so the token error also shows that the token is checked before the
  // price.
  As(Me(), "wrong-token");
  EXPECT_EQ(Revive().error, Code::INVALID_LOGIN_TOKEN);
}

}  // namespace
}  // namespace qelvar::rules_testing
