// The frame around every operation: log line, credentials, events, result step;
// the stored login, logout and the stepped service clock.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "data/game_database.h"
#include "fake_game_service.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "player/player.h"
#include "player/player_caches.h"
#include "player/player_clear_stage.h"
#include "player/player_currency.h"
#include "player/player_item.h"
#include "service/game_service_error_code.h"
#include "support/temp_folder.h"

namespace qelvar::service::testing {
namespace {

using platform::core::LogCapture;
using platform::core::LogLevel;

// Start of the manual clock. Service times are written relative to it, so the expected offset can
// be read straight off the test.
constexpr int64_t kClientNow = 63'900'000'000'000;

// Puts a recording fake behind the real operation frame. Preferences, clock and caches are the
// ones the service refers to, so they are declared before it and outlive it; folder_ comes first
// because the preferences file lies in it.
class ServiceFrame : public ::testing::Test {
 protected:
  ServiceFrame()
      : preferences_(platform::core::PreferencesSettings{folder_ / "preferences.json"}),
        clock_(kClientNow),
        caches_(database_),
        service_(preferences_, clock_, caches_) {
    // Attached without a key, so a test can attach handlers of its own beside these two counters,
    // even under the fixture's address.
    service_.onServiceStart.Attach([this] { ++starts_; });
    service_.onServiceFinish.Attach([this] { ++finishes_; });
  }
  // Signs in on the caches alone. The stored login is separate and is set with SetPrefsLogin,
  // which lets a test give the two different values.
  void SignIn(const std::string& id, const std::string& token) {
    auto p = std::make_shared<player::Player>(&database_);
    p->id = id;
    p->loginToken = token;
    caches_.SetCurrentPlayer(p);
  }

  support::TempFolder folder_;
  platform::core::Preferences preferences_;
  platform::core::ManualClock clock_;
  // Left without content, since the frame is tested apart from the game rules; the player records
  // just need a database to point to.
  data::GameDatabase database_;
  player::PlayerCaches caches_;
  FakeGameService service_;
  int starts_ = 0;
  int finishes_ = 0;
};

// Where an operation takes its player id and token from. None stands for operations that must work
// before anybody is signed in, or that don't depend on a player.
enum class Credentials { None, CurrentPlayer, Preferences };

// One row per operation. The log name and the back end name are listed apart because they don't
// always match: GetHelperList is logged as GetRandomPlayerList, and FriendRequest as
// SendFriendRequest.
struct OperationCase {
  const char* logLine;
  const char* backEnd;
  Credentials credentials;
  // Calls the operation with a success and an error action.
  std::function<void(BaseGameService&, std::function<void()> ok, ErrorAction fail)> call;
};

// Expands to two arguments, the success and the error action, and expects ok and fail to be in
// scope. The result type differs by operation, so a generic lambda takes it and drops it. ok is
// captured by copy because a back end may answer after the row's lambda has returned.
#define OK_FAIL [ok](const auto&) { ok(); }, fail

// The order of the rows has no meaning, as the test resets its records for each. An operation
// without a row goes unchecked, so a new one needs its row here. The argument values are
// placeholders; the test looks at the frame, not at what the back end makes of them.
const OperationCase kOperations[] = {
    {.logLine = "Register",
     .backEnd = "DoRegister",
     .credentials = Credentials::None,
     .call = [](auto& s, auto ok,
                auto fail) { s.Call(op::Register{.username = "u", .password = "p"}, OK_FAIL); }},
    {.logLine = "Login",
     .backEnd = "DoLogin",
     .credentials = Credentials::None,
     .call = [](auto& s, auto ok,
                auto fail) { s.Call(op::Login{.username = "u", .password = "p"}, OK_FAIL); }},
    {.logLine = "RegisterOrLogin",
     .backEnd = "DoRegisterOrLogin",
     .credentials = Credentials::None,
     .call = [](auto& s, auto ok,
                auto fail) { s.Call(op::RegisterOrLogin{.username = "u", .password = "p"}, OK_FAIL); }},
    {.logLine = "GuestLogin",
     .backEnd = "DoGuestLogin",
     .credentials = Credentials::None,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::GuestLogin{.deviceId = "d"}, OK_FAIL); }},
    {.logLine = "ValidateLoginToken",
     .backEnd = "DoValidateLoginToken",
     .credentials = Credentials::Preferences,
     .call = [](auto& s, auto ok,
                auto fail) { s.Call(op::ValidateLoginToken{.refreshToken = true}, OK_FAIL); }},
    {.logLine = "SetProfileName",
     .backEnd = "DoSetProfileName",
     .credentials = Credentials::CurrentPlayer,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::SetProfileName{.profileName = "n"}, OK_FAIL); }},
    {.logLine = "LevelUpItem",
     .backEnd = "DoLevelUpItem",
     .credentials = Credentials::CurrentPlayer,
     .call =
         [](auto& s, auto ok, auto fail) {
           s.Call(op::LevelUpItem{.itemId = "i", .materials = {{"m", 1}}}, OK_FAIL);
         }},
    {.logLine = "EvolveItem",
     .backEnd = "DoEvolveItem",
     .credentials = Credentials::CurrentPlayer,
     .call = [](auto& s, auto ok,
                auto fail) { s.Call(op::EvolveItem{.itemId = "i", .materials = {}}, OK_FAIL); }},
    {.logLine = "SellItems",
     .backEnd = "DoSellItems",
     .credentials = Credentials::CurrentPlayer,
     .call =
         [](auto& s, auto ok, auto fail) {
           s.Call(op::SellItems{.items = {{"i", 2}}}, OK_FAIL);
         }},
    {.logLine = "StartStage",
     .backEnd = "DoStartStage",
     .credentials = Credentials::CurrentPlayer,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::StartStage{.stageDataId = "S1"}, OK_FAIL); }},
    {.logLine = "FinishStage",
     .backEnd = "DoFinishStage",
     .credentials = Credentials::CurrentPlayer,
     .call =
         [](auto& s, auto ok, auto fail) {
           // Either battle result would do, as the fake doesn't judge it; the frame treats both
           // alike.
           s.Call(
               op::FinishStage{
                   .session = "x", .battleResult = BaseGameService::BATTLE_RESULT_WIN, .deadCharacters = 0},
               OK_FAIL);
         }},
    {.logLine = "ReviveCharacters",
     .backEnd = "DoReviveCharacters",
     .credentials = Credentials::CurrentPlayer,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::ReviveCharacters{}, OK_FAIL); }},
    {.logLine = "SelectFormation",
     .backEnd = "DoSelectFormation",
     .credentials = Credentials::CurrentPlayer,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::SelectFormation{.formationName = "F"}, OK_FAIL); }},
    {.logLine = "EquipItem",
     .backEnd = "DoEquipItem",
     .credentials = Credentials::CurrentPlayer,
     .call =
         [](auto& s, auto ok, auto fail) {
           s.Call(op::EquipItem{.characterId = "c", .equipmentId = "e", .equipPosition = "HAND"}, OK_FAIL);
         }},
    {.logLine = "UnEquipItem",
     .backEnd = "DoUnEquipItem",
     .credentials = Credentials::CurrentPlayer,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::UnEquipItem{.equipmentId = "e"}, OK_FAIL); }},
    {.logLine = "OpenLootBox",
     .backEnd = "DoOpenLootBox",
     .credentials = Credentials::CurrentPlayer,
     .call = [](auto& s, auto ok,
                auto fail) { s.Call(op::OpenLootBox{.lootBoxDataId = "L", .packIndex = 0}, OK_FAIL); }},
    {.logLine = "OpenIAPPackage_iOS",
     .backEnd = "DoOpenIapPackage_iOS",
     .credentials = Credentials::CurrentPlayer,
     .call =
         [](auto& s, auto ok, auto fail) {
           s.Call(op::OpenIapPackage_iOS{.iapPackageDataId = "P", .receipt = "r"}, OK_FAIL);
         }},
    {.logLine = "DoOpenIAPPackage_Android",
     .backEnd = "DoOpenIapPackage_Android",
     .credentials = Credentials::CurrentPlayer,
     .call =
         [](auto& s, auto ok, auto fail) {
           // The log name of this row starts with "Do" while the iOS row's does not. The test
           // compares the whole line, so the two spellings have to stay as they are.
           s.Call(op::OpenIapPackage_Android{.iapPackageDataId = "P", .data = "d", .signature = "sig"},
                  OK_FAIL);
         }},
    {.logLine = "GetAuthList",
     .backEnd = "DoGetAuthList",
     .credentials = Credentials::CurrentPlayer,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::GetAuthList{}, OK_FAIL); }},
    {.logLine = "GetItemList",
     .backEnd = "DoGetItemList",
     .credentials = Credentials::CurrentPlayer,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::GetItemList{}, OK_FAIL); }},
    {.logLine = "GetCurrencyList",
     .backEnd = "DoGetCurrencyList",
     .credentials = Credentials::CurrentPlayer,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::GetCurrencyList{}, OK_FAIL); }},
    {.logLine = "GetStaminaList",
     .backEnd = "DoGetStaminaList",
     .credentials = Credentials::CurrentPlayer,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::GetStaminaList{}, OK_FAIL); }},
    {.logLine = "GetFormationList",
     .backEnd = "DoGetFormationList",
     .credentials = Credentials::CurrentPlayer,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::GetFormationList{}, OK_FAIL); }},
    {.logLine = "SetFormation",
     .backEnd = "DoSetFormation",
     .credentials = Credentials::CurrentPlayer,
     .call =
         [](auto& s, auto ok, auto fail) {
           s.Call(op::SetFormation{.characterId = "c", .formationName = "F", .position = 1}, OK_FAIL);
         }},
    {.logLine = "GetUnlockItemList",
     .backEnd = "DoGetUnlockItemList",
     .credentials = Credentials::CurrentPlayer,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::GetUnlockItemList{}, OK_FAIL); }},
    {.logLine = "GetClearStageList",
     .backEnd = "DoGetClearStageList",
     .credentials = Credentials::CurrentPlayer,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::GetClearStageList{}, OK_FAIL); }},
    {.logLine = "GetAvailableLootBoxList",
     .backEnd = "DoGetAvailableLootBoxList",
     .credentials = Credentials::None,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::GetAvailableLootBoxList{}, OK_FAIL); }},
    {.logLine = "GetAvailableIapPackageList",
     .backEnd = "DoGetAvailableIapPackageList",
     .credentials = Credentials::None,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::GetAvailableIapPackageList{}, OK_FAIL); }},
    {.logLine = "GetRandomPlayerList",
     .backEnd = "DoGetHelperList",
     .credentials = Credentials::CurrentPlayer,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::GetHelperList{}, OK_FAIL); }},
    {.logLine = "GetFriendList",
     .backEnd = "DoGetFriendList",
     .credentials = Credentials::CurrentPlayer,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::GetFriendList{}, OK_FAIL); }},
    {.logLine = "GetFriendRequestList",
     .backEnd = "DoGetFriendRequestList",
     .credentials = Credentials::CurrentPlayer,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::GetFriendRequestList{}, OK_FAIL); }},
    {.logLine = "SendFriendRequest",
     .backEnd = "DoFriendRequest",
     .credentials = Credentials::CurrentPlayer,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::FriendRequest{.targetPlayerId = "t"}, OK_FAIL); }},
    {.logLine = "SendFriendAccept",
     .backEnd = "DoFriendAccept",
     .credentials = Credentials::CurrentPlayer,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::FriendAccept{.targetPlayerId = "t"}, OK_FAIL); }},
    {.logLine = "SendFriendDecline",
     .backEnd = "DoFriendDecline",
     .credentials = Credentials::CurrentPlayer,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::FriendDecline{.targetPlayerId = "t"}, OK_FAIL); }},
    {.logLine = "SendFriendDelete",
     .backEnd = "DoFriendDelete",
     .credentials = Credentials::CurrentPlayer,
     .call = [](auto& s, auto ok, auto fail) { s.Call(op::FriendDelete{.targetPlayerId = "t"}, OK_FAIL); }},
};

#undef OK_FAIL

// Checks the whole frame for each row: one log line, one back end call with the right credentials,
// one start and one finish event, and the success action alone.
TEST_F(ServiceFrame, EveryOperationLogsPicksCredentialsAndRaisesBothEvents) {
  // The cached and the stored login differ on purpose, so an operation that reads the wrong source
  // shows up by its values.
  SignIn("current-id", "current-token");
  service_.SetPrefsLogin("stored-id", "stored-token");
  for (const OperationCase& c : kOperations) {
    SCOPED_TRACE(c.logLine);
    // The service lives through all rows, so its record and the counters start afresh for each
    // one.
    service_.calls.clear();
    starts_ = finishes_ = 0;
    int successes = 0;
    int errors = 0;
    // A new capture per row holds the lines of this call alone, so the count of 1 below also rules
    // out extra lines.
    LogCapture log({.silenceStderr = true});
    c.call(service_, [&] { ++successes; }, [&](const std::string&) { ++errors; });

    // An assertion that stops the test, since the next line reads the first entry.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], (platform::core::LogLine{LogLevel::Info, std::string("Call Service: ") + c.logLine}));
    ASSERT_EQ(service_.calls.size(), 1u);
    const RecordedCall& call = service_.calls[0];
    EXPECT_EQ(call.operation, c.backEnd);
    switch (c.credentials) {
      // The joined text is empty only if both parts are. A player is signed in and a login is
      // stored at this point, so empty means withheld, not merely absent.
      case Credentials::None: EXPECT_EQ(call.playerId + call.loginToken, ""); break;
      case Credentials::CurrentPlayer:
        EXPECT_EQ(call.playerId, "current-id");
        EXPECT_EQ(call.loginToken, "current-token");
        break;
      // The validation asks about the stored login, so it must not pick up the current player,
      // even when there is one.
      case Credentials::Preferences:
        EXPECT_EQ(call.playerId, "stored-id");
        EXPECT_EQ(call.loginToken, "stored-token");
        break;
    }
    EXPECT_EQ(starts_, 1);
    EXPECT_EQ(finishes_, 1);
    // The fake answers within the call unless deferAnswers is set, so the counts are final here
    // without any waiting.
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(errors, 0);
  }
}

TEST_F(ServiceFrame, TheFinishEventComesBeforeTheCallersAction) {
  SignIn("id", "token");
  // The loading indicator is down before an action that may start the next call.
  std::vector<std::string> order;
  // Keyed by the fixture, this handler joins the counting one from the constructor and doesn't
  // replace it.
  service_.onServiceFinish.Attach(this, [&] { order.push_back("finish"); });
  service_.Call(op::GetItemList{}, [&](const ItemListResult&) { order.push_back("success"); });
  // From here on the fake fails its calls, so the second half shows the same order for the error
  // action.
  service_.answerError = GameServiceErrorCode::UNKNOW;
  // The empty braces leave the success action out; a failed call has no use for it.
  service_.Call(op::GetItemList{}, {}, [&](const std::string&) { order.push_back("error"); });
  EXPECT_THAT(order, ::testing::ElementsAre("finish", "success", "finish", "error"));
}

TEST_F(ServiceFrame, FailedResultRunsOnlyTheErrorAction) {
  SignIn("id", "token");
  // The error must reach the action unchanged, as the caller compares it with the codes.
  service_.answerError = GameServiceErrorCode::INVALID_LOGIN_TOKEN;
  int successes = 0;
  std::vector<std::string> errors;
  service_.Call(
      op::GetItemList{}, [&](const ItemListResult&) { ++successes; },
      [&](const std::string& error) { errors.push_back(error); });
  EXPECT_EQ(successes, 0);
  EXPECT_THAT(errors, ::testing::ElementsAre("ERROR_INVALID_LOGIN_TOKEN")) << "the code as the back end sent it";
  // A failure raises the same pair of events as a success. If the finish were missing, whatever
  // the start event switched on would stay on.
  EXPECT_EQ(starts_, 1);
  EXPECT_EQ(finishes_, 1);
}

TEST_F(ServiceFrame, AbsentActionsStillFinishTheCall) {
  // Neither action is given. The frame has to skip an absent one, first for a success and, after
  // the next line, for an error.
  service_.Call(op::GetAvailableLootBoxList{});
  service_.answerError = GameServiceErrorCode::NOT_AVAILABLE;
  service_.Call(op::GetAvailableLootBoxList{});
  EXPECT_EQ(starts_, 2);
  EXPECT_EQ(finishes_, 2);
}

TEST_F(ServiceFrame, LaterAnswerFinishesWhenItArrives) {
  // The fake now holds its answers back until ReleaseAnswers, like a back end that answers in a
  // later frame.
  service_.deferAnswers = true;
  int successes = 0;
  service_.Call(op::GetAvailableLootBoxList{}, [&](const auto&) { ++successes; });
  service_.Call(op::GetAvailableIapPackageList{}, [&](const auto&) { ++successes; });
  // Both calls are under way together: the second doesn't wait for the first. Starts are raised at
  // the call, finishes only with the answers, so a listener can see 2 starts before the first
  // finish.
  EXPECT_EQ(starts_, 2);
  EXPECT_EQ(finishes_, 0);
  service_.ReleaseAnswers();
  // Each answer raises its own finish, so starts and finishes balance again at 2 each.
  EXPECT_EQ(finishes_, 2);
  EXPECT_EQ(successes, 2);
}

TEST_F(ServiceFrame, ValidationAfterAFreshInstallationSendsEmptyStrings) {
  // Nothing is stored yet, so the missing keys read as empty strings. The call still reaches the
  // back end, which has to refuse it.
  service_.Call(op::ValidateLoginToken{.refreshToken = false});
  ASSERT_EQ(service_.calls.size(), 1u);
  EXPECT_EQ(service_.calls[0].playerId, "");
  EXPECT_EQ(service_.calls[0].loginToken, "");
}

TEST_F(ServiceFrame, CallWithoutSignedInPlayerSendsNoCredentials) {
  // Without a current player the frame passes empty credentials on and doesn't stop the call. The
  // refusal is up to the back end, as the remote one does with INVALID_LOGIN_TOKEN.
  service_.Call(op::GetItemList{});
  ASSERT_EQ(service_.calls.size(), 1u);
  EXPECT_EQ(service_.calls[0].playerId, "");
}

// --- stored login and logout ------------------------------------------------

TEST_F(ServiceFrame, StoredLoginKeepsBattleSettingsOnlyForTheSamePlayer) {
  EXPECT_EQ(service_.GetPrefsPlayerId(), "");
  EXPECT_EQ(service_.GetPrefsLoginToken(), "");
  service_.SetPrefsLogin("p1", "t1");
  // Set after the first login, so the two logins that follow find them in place.
  preferences_.SetInt("G_IS_AUTO_PLAY", 1);
  preferences_.SetInt("G_IS_SPEED_MULTIPLY", 1);

  // The id decides, not the token: the same player with a renewed token keeps the battle settings.
  service_.SetPrefsLogin("p1", "t2");
  EXPECT_EQ(service_.GetPrefsLoginToken(), "t2");
  EXPECT_TRUE(preferences_.HasKey("G_IS_AUTO_PLAY")) << "same player";

  // A different id drops both settings, so one player's auto play doesn't carry over to the next
  // on the same device.
  service_.SetPrefsLogin("p2", "t3");
  EXPECT_EQ(service_.GetPrefsPlayerId(), "p2");
  EXPECT_FALSE(preferences_.HasKey("G_IS_AUTO_PLAY")) << "another player";
  EXPECT_FALSE(preferences_.HasKey("G_IS_SPEED_MULTIPLY"));

  // The stored login reaches the file.
  platform::core::Preferences reread(platform::core::PreferencesSettings{folder_ / "preferences.json"});
  // Read through a second object on the same file, so values held only in memory would not pass.
  // The key names are spelt out because renaming them would lose the logins already stored.
  EXPECT_EQ(reread.GetString("PLAYER_ID"), "p2");
  EXPECT_EQ(reread.GetString("LOGIN_TOKEN"), "t3");
}

TEST_F(ServiceFrame, LogoutClearsTheLoginAndTheCachesButNotClearedStages) {
  SignIn("p1", "t1");
  service_.SetPrefsLogin("p1", "t1");
  preferences_.SetInt("G_IS_AUTO_PLAY", 1);
  // One record goes into each cache below, all for p1. An empty cache after the logout then proves
  // that it was cleared and not just never filled.
  auto item = std::make_shared<player::PlayerItem>(&database_);
  item->id = "i1";
  item->playerId = "p1";
  caches_.items.Put(item);
  auto currency = std::make_shared<player::PlayerCurrency>(&database_);
  currency->playerId = "p1";
  currency->dataId = "GOLD";
  caches_.currencies.Put(currency);
  // The exception among the records: this one has to survive the logout.
  auto cleared = std::make_shared<player::PlayerClearStage>();
  cleared->playerId = "p1";
  cleared->dataId = "S1";
  caches_.clearStages.Put(cleared);
  auto auth = std::make_shared<player::PlayerAuth>();
  auth->playerId = "p1";
  auth->type = "GUEST";
  caches_.auths.Put(auth);
  auto stamina = std::make_shared<player::PlayerStamina>(&database_);
  stamina->playerId = "p1";
  stamina->dataId = "STAMINA";
  caches_.staminas.Put(stamina);
  auto slot = std::make_shared<player::PlayerFormation>(&database_);
  slot->playerId = "p1";
  slot->dataId = "F";
  caches_.formations.Put(slot);
  auto unlocked = std::make_shared<player::PlayerUnlockItem>();
  unlocked->playerId = "p1";
  unlocked->dataId = "I";
  caches_.unlockItems.Put(unlocked);

  int loggedOut = 0;
  // The action has run by the time Logout returns, as the count is checked right after it.
  service_.Logout([&] { ++loggedOut; });

  EXPECT_EQ(loggedOut, 1);
  EXPECT_FALSE(caches_.CurrentPlayer());
  EXPECT_EQ(caches_.players.size(), 0u);
  EXPECT_EQ(caches_.items.size(), 0u);
  EXPECT_EQ(caches_.currencies.size(), 0u);
  EXPECT_EQ(caches_.auths.size(), 0u);
  EXPECT_EQ(caches_.staminas.size(), 0u);
  EXPECT_EQ(caches_.formations.size(), 0u);
  EXPECT_EQ(caches_.unlockItems.size(), 0u);
  // Looked up by the id made of player and stage. Another player's lookup uses another id, so
  // leftover records don't show up for the wrong player.
  EXPECT_TRUE(caches_.clearStages.Find(player::PlayerClearStage::GetId("p1", "S1")))
      << "clear records are keyed by player";
  EXPECT_EQ(service_.GetPrefsPlayerId(), "");
  EXPECT_EQ(service_.GetPrefsLoginToken(), "");
  // Logging out drops the battle settings too, as a change of player does.
  EXPECT_FALSE(preferences_.HasKey("G_IS_AUTO_PLAY"));
  EXPECT_TRUE(service_.calls.empty()) << "no back end is called at logout";
}

// --- service clock ----------------------------------------------------------

TEST_F(ServiceFrame, ClockRefreshesInTheFirstFrameAndEveryFiveRealSeconds) {
  // The service is 1000 ms ahead of the client, so the offset must come out as +1000.
  service_.serviceTime = kClientNow + 1000;
  LogCapture log({.silenceStderr = true});
  // The first frame refreshes at once, however short it is; otherwise the offset would be missing
  // for the first five seconds.
  service_.Step(0.016f);
  EXPECT_EQ(service_.serviceTimeCalls, 1);
  EXPECT_EQ(service_.ServiceTimeOffset(), 1000);
  // Client clock plus offset. The manual clock isn't moved by Step, so the sum is exact.
  EXPECT_EQ(service_.ServiceTimeMilliseconds(), kClientNow + 1000);

  // 311 frames of 0.016 s stay below 5 s even if the first frame is counted in, 4.992 s. The next
  // 0.030 s goes past the limit either way.
  for (int frame = 0; frame < 311; ++frame) service_.Step(0.016f);  // 4.976 s
  EXPECT_EQ(service_.serviceTimeCalls, 1);
  service_.Step(0.030f);
  EXPECT_EQ(service_.serviceTimeCalls, 2);
  // 12 s would hold two periods of five, but the missed ones aren't made up: the count goes up by
  // 1, not 2.
  service_.Step(12.0f);  // one long frame refreshes once
  EXPECT_EQ(service_.serviceTimeCalls, 3);

  EXPECT_TRUE(log.Lines().empty()) << "the refresh writes no log line";
  EXPECT_EQ(starts_, 0) << "and raises no event";
  EXPECT_EQ(finishes_, 0);
}

TEST_F(ServiceFrame, FailedTimeAnswerKeepsTheLastOffset) {
  // A service behind the client gives a negative offset, here -250.
  service_.serviceTime = kClientNow - 250;
  // Called directly, so the test needs no frames to reach the next refresh.
  service_.GetServiceTime();
  EXPECT_EQ(service_.ServiceTimeOffset(), -250);
  // A time of 0 taken as an answer would move the offset to -kClientNow and throw the service time
  // back to 0. Keeping -250 shows that the failed answer was ignored.
  service_.serviceTime = 0;
  service_.serviceTimeError = GameServiceErrorCode::UNKNOW;
  service_.GetServiceTime();
  EXPECT_EQ(service_.ServiceTimeOffset(), -250);
}

// --- events -----------------------------------------------------------------

TEST(ServiceEventTest, AttachingUnderAKeyAgainKeepsOneHandler) {
  ServiceEvent event;
  int calls = 0;
  // Only its address serves as the key; the value is never read.
  int key = 0;
  event.Attach(&key, [&] { ++calls; });
  // Detaching must leave the key usable: the attach after it has to take effect again.
  event.Detach(&key);
  event.Attach(&key, [&] { ++calls; });
  event.Attach(&key, [&] { ++calls; });
  // Without a key, Attach returns a token for detaching later. It adds 10 where the keyed handler
  // adds 1, so the sum tells which ones ran and how often.
  ServiceEvent::Token other = event.Attach([&] { calls += 10; });
  event.Invoke();
  // 1 from the keyed handler and 10 from the other. Had the second attach under the key added a
  // handler instead of replacing it, this would be 12.
  EXPECT_EQ(calls, 11);
  event.Detach(other);
  event.Invoke();
  // Only the keyed handler is left, so the second raise adds 1 to the 11.
  EXPECT_EQ(calls, 12);
}

TEST(ServiceEventTest, HandlerDetachedWhileRaisedIsNotCalled) {
  ServiceEvent event;
  int second = 0;
  // Captured by reference and filled in below, so the first handler sees the real token when the
  // event is raised, not this 0.
  ServiceEvent::Token secondToken = 0;
  // Runs first and removes a handler that the same raise has yet to reach. Invoke therefore has to
  // cope with its list changing under it, and must not call from a copy without checking.
  event.Attach([&] { event.Detach(secondToken); });
  secondToken = event.Attach([&] { ++second; });
  event.Invoke();
  EXPECT_EQ(second, 0);
}

}  // namespace
}  // namespace qelvar::service::testing
