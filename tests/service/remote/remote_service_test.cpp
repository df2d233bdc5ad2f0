// The remote back end against a scripted backend on loopback: the event form it
// sends, answers that arrive in a later frame, and every fault a real server
// does not make on purpose (lost, half and malformed answers, closed
// connections, silence), with the log line each leaves. The rules themselves
// run against a real game server in the rule suite.

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "fake_backend.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "player/player_caches.h"
#include "service/game_service_error_code.h"
#include "service/remote/remote_game_service.h"
#include "support/small_game.h"
#include "support/temp_folder.h"

namespace qelvar::remote_testing {
namespace {

using nlohmann::json;
using platform::core::LogLevel;
namespace Code = service::GameServiceErrorCode;
namespace op = service::op;

// The sign-in token of all the tests here: Usual hands it out, SignedIn puts it on both the client
// and the cached player, and the authorization checks expect it after "Bearer ".
const std::string kToken(64, 'a');

// The back end with its step in reach, without the frame's clock refresh.
class SteppedService : public service::remote::RemoteGameService {
 public:
  using RemoteGameService::RemoteGameService;
  // Runs one step of the back end. Answers reach their actions from here, so a test that stops
  // pumping gets no more of them.
  void Pump() { StepBackEnd(); }
};

// The answers of a healthy server, which most scripts fall back to for the paths they don't care
// about. The health answer names the content "other" on purpose, as the content warning test
// depends on the mismatch.
FakeAnswer Usual(const FakeRequest& r) {
  if (r.path == "/v1/health") return FakeAnswer::Json(200, R"({"status":"ok","database":"ok","content":"other"})");
  if (r.path == "/v1/auth/login" || r.path == "/v1/auth/device" || r.path == "/v1/auth/register") {
    return FakeAnswer::Json(200, json{{"userId", "p1"}, {"authToken", kToken}, {"newPlayer", false}}.dump());
  }
  if (r.path == "/v1/account/details") {
    return FakeAnswer::Json(200, R"({"displayName":"Ann","scriptData":{"exp":5,"selectedFormation":"F2"}})");
  }
  // Events and account changes land here too: a success with empty script data, so a test that
  // needs fields in the answer must script them itself.
  return FakeAnswer::Json(200, R"({"scriptData":{}})");
}

// Each test gets its own backend, preferences folder, caches and service. Member order matters:
// the service takes references to the content, preferences, clock and caches, so it is declared
// after them and destroyed before them.
class RemoteService : public ::testing::Test {
 protected:
  void SetUp() override { Make(Settings()); }

  platform::backend::BackendSettings Settings() const {
    platform::backend::BackendSettings backend;
    backend.url = fake_.Url();
    backend.deviceId = "device-1";
    backend.requestTimeoutMs = 5000;
    return backend;
  }
  // Replaces the service, for tests that need other settings than SetUp gave. The old one goes
  // first, so two never share the preferences and caches. A session restored on the old client is
  // gone, so SignedIn has to be called again afterwards.
  void Make(const platform::backend::BackendSettings& backend) {
    service_.reset();
    service_ = std::make_unique<SteppedService>(service::remote::RemoteServiceSettings{backend}, *content_, prefs_,
                                                clock_, caches_);
  }

  // Signed in as p1, on the client and in the caches.
  void SignedIn() {
    // The client and the cached player must name the same id: an operation is refused before
    // sending when they differ, or when the cache has no player.
    service_->Client().RestoreSession("p1", kToken);
    auto me = std::make_shared<player::Player>(content_.get());
    me->id = "p1";
    me->loginToken = kToken;
    // Differs from the "Ann" of the account details and from the name a test asks for, so a
    // changed cache entry shows where its name came from.
    me->profileName = "Old";
    caches_.SetCurrentPlayer(me);
  }

  // The one answer of a call, checked to come after the call returned.
  template <class Op>
  typename Op::Result Run(Op operation) {
    using R = typename Op::Result;
    // Empty until an action runs. Success and failure both end up here as an R, the failure with
    // only its error set, so a test reads .error in either case.
    std::optional<R> answer;
    int answers = 0;
    service_->Call(
        std::move(operation), [&](const R& r) { answer = r, ++answers; },
        [&](const std::string& error) {
          R failed;
          failed.error = error;
          answer = failed, ++answers;
        });
    // Call must not answer from within itself: nothing has been pumped yet, so a count above 0
    // here means the action ran before Call returned.
    EXPECT_EQ(answers, 0) << "an answer comes in a later frame";
    // Real time, since clock_ is manual. 20 s leaves room for two attempts at the 5000 ms request
    // time-out of Settings, about 10 s, before the test gives up.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (answers == 0 && std::chrono::steady_clock::now() < until) {
      service_->Pump();
      // Waits only while the answer is still missing, so a call answered by this pump returns at
      // once.
      if (answers == 0) service_->Client().Wait(5);
    }
    // Fails with 0 when the deadline passed and with 2 when both actions ran, or one ran twice, in
    // the same pump.
    EXPECT_EQ(answers, 1);
    return answer.value_or(R{});
  }
  // Unpacks the variant so that Run sees the concrete operation type, which decides the result
  // type. That lets one table hold operations with different results.
  std::string ErrorOf(const service::AnyOperation& operation) {
    return std::visit([&](const auto& o) { return Run(o).error; }, operation);
  }

  // Declared first, so it is capturing before the service is built and still does while the
  // service is torn down.
  platform::core::LogCapture log_{{.silenceStderr = true}};
  FakeBackend fake_{Usual};
  support::TempFolder folder_{"remote-service"};
  std::unique_ptr<data::GameDatabase> content_ = support::MakeSmallGame();
  platform::core::Preferences prefs_{platform::core::PreferencesSettings{folder_ / "preferences.json"}};
  platform::core::ManualClock clock_{platform::core::MillisecondsFromCivil(2026, 5, 1, 12)};
  player::PlayerCaches caches_{*content_};
  std::unique_ptr<SteppedService> service_;
};

TEST_F(RemoteService, ALevelUpGoesOutInTheEventFormWithTheClientsSignIn) {
  SignedIn();
  // Only the event path is scripted; the health check that runs beside the call keeps its usual
  // answer.
  fake_.SetScript([](const FakeRequest& r) {
    if (r.path != "/v1/event") return Usual(r);
    return FakeAnswer::Json(200, R"({"scriptData":{"updateItems":[{"id":"x","dataId":"CHAR_A","exp":40}],
                                     "deleteItemIds":["a","b"],"updateCurrencies":[{"dataId":"GOLD","amount":7}]}})");
  });
  // The materials are pairs here but one JSON object on the wire, keyed by item id:
  // {"a",1},{"b",3} becomes {"a":1,"b":3}.
  service::ItemResult result = Run(op::LevelUpItem{.itemId = "x", .materials = {{"a", 1}, {"b", 3}}});
  ASSERT_TRUE(result.Success()) << result.error;
  ASSERT_EQ(result.updateItems.size(), 1u);
  EXPECT_EQ(result.updateItems[0]->exp, 40);
  EXPECT_EQ(result.deleteItemIds, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(result.updateCurrencies.at(0)->amount, 7);

  const auto sent = fake_.RequestsTo("/v1/event");
  ASSERT_EQ(sent.size(), 1u);
  // Both sides are parsed before comparing, so key order and white space are free while a missing,
  // extra or renamed field fails.
  EXPECT_EQ(json::parse(sent[0].body),
            json::parse(R"({"eventKey":"SERVICE_EVENT","TARGET":"LevelUpItem",
                            "DATA":{"itemId":"x","materials":{"a":1,"b":3}}})"));
  EXPECT_EQ(sent[0].headers.at("authorization"), "Bearer " + kToken);
  EXPECT_FALSE(sent[0].headers.at("idempotency-key").empty());
}

// Runs one table of operation, scripted answer and expected error through the same signed-in
// service. An expected error of "" means the answer must count as a success.
TEST_F(RemoteService, EveryFailedOrHalfAnswerIsAnErrorWithALogLine) {
  SignedIn();
  // The result decides what a finish must bring: a won one needs the player, a lost one passes
  // without it. Both need the rating.
  const auto win = service::BaseGameService::BATTLE_RESULT_WIN;
  const auto lose = service::BaseGameService::BATTLE_RESULT_LOSE;
  struct Case {
    const char* what;
    service::AnyOperation operation;
    FakeAnswer answer;
    std::string error;
    // A part of the line is enough, so the rest of the wording may change.
    const char* logged;  // in an error line; none: nothing required
  };
  const Case cases[] = {
      {"a server fault", op::StartStage{"STAGE_1"}, FakeAnswer::Json(500, R"({"error":{"REQUEST":"INTERNAL"}})"),
       Code::UNKNOW, R"(StartStage failed: {"REQUEST":"INTERNAL"})"},
      {"a refused token", op::FinishStage{"s1", win, 0}, FakeAnswer::Json(401, R"({"error":{"AUTH":"INVALID"}})"),
       Code::INVALID_LOGIN_TOKEN, "FinishStage failed"},
      {"a list the backend refuses", op::GetItemList{},
       FakeAnswer::Json(200, R"({"scriptData":{"error":"ERROR_INVALID_LOGIN_TOKEN"}})"), Code::INVALID_LOGIN_TOKEN,
       nullptr},
      {"an answer without script data stays an empty success", op::GetItemList{}, FakeAnswer::Json(200, "{}"), "",
       nullptr},
      {"a start without a session", op::StartStage{"STAGE_1"},
       FakeAnswer::Json(200, R"({"scriptData":{"stamina":{"dataId":"STAMINA","amount":3}}})"), Code::UNKNOW,
       R"(StartStage answer without a usable "session")"},
      {"a start without the stamina", op::StartStage{"STAGE_1"},
       FakeAnswer::Json(200, R"({"scriptData":{"session":"s1"}})"), Code::UNKNOW,
       R"(StartStage answer without a usable "stamina")"},
      {"a won finish without the player", op::FinishStage{"s1", win, 0},
       FakeAnswer::Json(200, R"({"scriptData":{"rating":3,"clearStage":{"dataId":"STAGE_1","bestRating":3}}})"),
       Code::UNKNOW, R"(FinishStage answer without a usable "player")"},
      {"a finish without a rating", op::FinishStage{"s1", lose, 0}, FakeAnswer::Json(200, R"({"scriptData":{}})"),
       Code::UNKNOW, R"(without a usable "rating")"},
      {"a lost finish brings no player and no clear", op::FinishStage{"s1", lose, 0},
       FakeAnswer::Json(200, R"({"scriptData":{"rating":0,"rewardPlayerExp":0,"rewardCharacterExp":0,
                                 "rewardSoftCurrency":0}})"),
       "", nullptr},
      {"a formation choice without the player", op::SelectFormation{"F2"},
       FakeAnswer::Json(200, R"({"scriptData":{}})"), Code::UNKNOW, R"(without a usable "player")"},
      {"a service time of 0", op::GetServiceTime{}, FakeAnswer::Json(200, R"({"scriptData":{"serviceTime":0}})"),
       Code::UNKNOW, R"(without a usable "serviceTime")"},
      {"an error that is not text", op::SellItems{{{"a", 1}}}, FakeAnswer::Json(200, R"({"scriptData":{"error":5}})"),
       Code::UNKNOW, nullptr},
      {"a body that is not JSON", op::GetCurrencyList{}, FakeAnswer::Json(200, "<html>"), Code::UNKNOW,
       "MALFORMED_ANSWER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a line left by an earlier case, such as the "session" one, could satisfy a
    // later case.
    log_.Clear();
    // The fault hits the event path alone. A health check answered with it could write error lines
    // of its own and blur which answer was logged.
    fake_.SetScript([&](const FakeRequest& r) { return r.path == "/v1/event" ? c.answer : Usual(r); });
    EXPECT_EQ(ErrorOf(c.operation), c.error);
    // A null here doesn't demand a quiet log; it only leaves the log unchecked.
    if (c.logged) {
      EXPECT_TRUE(log_.Contains(LogLevel::Error, c.logged));
    }
  }
}

TEST_F(RemoteService, AConnectionClosedWithoutAnAnswerIsSentOnceMoreUnderTheSameKey) {
  SignedIn();
  // Counts over both operations: requests 1 and 3 are closed, 2 and 4 are answered, so each
  // operation needs exactly two attempts.
  int events = 0;
  fake_.SetScript([&](const FakeRequest& r) {
    if (r.path != "/v1/event") return Usual(r);
    // The first attempt of each operation is lost on the way back.
    return ++events % 2 == 1 ? FakeAnswer::Closed() : FakeAnswer::Json(200, R"({"scriptData":{}})");
  });
  EXPECT_TRUE(Run(op::OpenLootBox{"BOX", 0}).Success());
  EXPECT_TRUE(Run(op::OpenLootBox{"BOX", 0}).Success());
  const auto sent = fake_.RequestsTo("/v1/event");
  // Four requests for two calls. The first pair belongs to the first call and the second pair to
  // the second, which the key checks below rely on.
  ASSERT_EQ(sent.size(), 4u);
  // The repeated key lets a server recognise the second attempt as the same operation. With a new
  // key, a box already opened before the connection broke could be opened again.
  EXPECT_EQ(sent[0].headers.at("idempotency-key"), sent[1].headers.at("idempotency-key"));
  EXPECT_EQ(sent[2].headers.at("idempotency-key"), sent[3].headers.at("idempotency-key"));
  EXPECT_NE(sent[0].headers.at("idempotency-key"), sent[2].headers.at("idempotency-key")) << "a fresh key per operation";
}

TEST_F(RemoteService, AShortUnavailabilityIsWaitedOutOnce) {
  SignedIn();
  fake_.SetScript([](const FakeRequest& r) {
    if (r.path != "/v1/event") return Usual(r);
    FakeAnswer busy = FakeAnswer::Json(503, R"({"error":{"REQUEST":"UNAVAILABLE"}})");
    // A wait of 0 seconds keeps the test quick while the retry path still runs.
    busy.headers = {{"Retry-After", "0"}};
    return busy;
  });
  EXPECT_EQ(Run(op::GetItemList{}).error, Code::UNKNOW) << "still unavailable on the second try";
  // The script answers 503 without end, so a count above 2 would mean that the client keeps
  // trying.
  EXPECT_EQ(fake_.RequestsTo("/v1/event").size(), 2u);
}

TEST_F(RemoteService, SilenceEndsInATimeOutAndNoServerInNotAvailable) {
  platform::backend::BackendSettings quick = Settings();
  // Two silent attempts then take about 400 ms, far below the deadline in Run.
  quick.requestTimeoutMs = 200;
  Make(quick);
  SignedIn();
  // The health path still answers, so the server counts as reachable and only the event runs into
  // the time-out.
  fake_.SetScript([](const FakeRequest& r) { return r.path == "/v1/event" ? FakeAnswer::Silent() : Usual(r); });
  EXPECT_EQ(Run(op::GetItemList{}).error, Code::UNKNOW) << "a slow server is not a missing one";
  EXPECT_TRUE(log_.Contains(LogLevel::Error, R"("REQUEST":"TIMEOUT")"));
  EXPECT_EQ(fake_.RequestsTo("/v1/event").size(), 2u) << "tried twice";

  platform::backend::BackendSettings nowhere = Settings();
  // Port 1 on loopback normally has no listener, so the connection itself fails. That is the other
  // half of the distinction: NOT_AVAILABLE instead of UNKNOW.
  nowhere.url = "http://127.0.0.1:1";
  Make(nowhere);
  SignedIn();
  EXPECT_EQ(Run(op::GetItemList{}).error, Code::NOT_AVAILABLE);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, R"("REQUEST":"TRANSPORT")"));
}

TEST_F(RemoteService, LoginFetchesTheAccountDetailsAndAWrongPasswordDoesNot) {
  fake_.SetScript([](const FakeRequest& r) {
    // The path is tested first, so only login bodies are parsed; requests without a JSON body
    // would make the parse throw.
    if (r.path == "/v1/auth/login" && json::parse(r.body)["password"] == "wrong") {
      return FakeAnswer::Json(401, R"({"error":{"DETAILS":"UNRECOGNISED"}})");
    }
    return Usual(r);
  });
  // A 401 at login means wrong credentials, while the 401 on an event in the fault table means a
  // refused token.
  EXPECT_EQ(Run(op::Login{"ann", "wrong"}).error, Code::INVALID_USERNAME_OR_PASSWORD);
  EXPECT_TRUE(fake_.RequestsTo("/v1/account/details").empty());
  EXPECT_TRUE(log_.Contains(LogLevel::Error, R"({"DETAILS":"UNRECOGNISED"})"));

  service::PlayerResult signedIn = Run(op::Login{"ann", "secret"});
  ASSERT_TRUE(signedIn.Success()) << signedIn.error;
  // The player is put together from two answers: id and token come from the login, name, exp and
  // formation from the account details.
  EXPECT_EQ(signedIn.player->id, "p1");
  EXPECT_EQ(signedIn.player->loginToken, kToken);
  EXPECT_EQ(signedIn.player->profileName, "Ann");
  EXPECT_EQ(signedIn.player->exp, 5);
  EXPECT_EQ(signedIn.player->selectedFormation, "F2");
  const auto details = fake_.RequestsTo("/v1/account/details");
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0].headers.at("authorization"), "Bearer " + kToken) << "the sign-in the client keeps";
  EXPECT_EQ(Run(op::Login{"ann", ""}).error, Code::EMPTY_USERNAME_OR_PASSWORD);
  // The two are the wrong password and the right one; the third call added none.
  EXPECT_EQ(fake_.RequestsTo("/v1/auth/login").size(), 2u) << "an empty password is refused before sending";
}

TEST_F(RemoteService, RegisterOrLoginRegistersThenSignsInAndATakenNameOnlyRegisters) {
  auto paths = [&] {
    std::vector<std::string> out;
    for (const FakeRequest& r : fake_.Requests()) {
      // The health check runs beside the calls, so its place in the order isn't fixed and would
      // make the comparison unstable.
      if (r.path != "/v1/health") out.push_back(r.path);
    }
    return out;
  };
  ASSERT_TRUE(Run(op::RegisterOrLogin{"new", "secret"}).Success());
  EXPECT_EQ(paths(), (std::vector<std::string>{"/v1/auth/register", "/v1/auth/login", "/v1/account/details"}));
  // The name sent at registration is a single space, not an empty string and not the username.
  EXPECT_EQ(json::parse(fake_.RequestsTo("/v1/auth/register")[0].body)["displayName"], " ");

  fake_.SetScript([](const FakeRequest& r) {
    return r.path == "/v1/auth/register" ? FakeAnswer::Json(409, R"({"error":{"USERNAME":"TAKEN"}})") : Usual(r);
  });
  EXPECT_EQ(Run(op::RegisterOrLogin{"taken", "secret"}).error, Code::EXISTED_USERNAME);
  // The one login is from the successful registration above, as the backend's record is never
  // cleared.
  EXPECT_EQ(fake_.RequestsTo("/v1/auth/login").size(), 1u) << "no login after a taken name";
}

TEST_F(RemoteService, ARefusedProfileNameLeavesTheCachedOne) {
  SignedIn();
  fake_.SetScript([](const FakeRequest& r) {
    return r.path == "/v1/account/change" ? FakeAnswer::Json(409, R"({"error":{"DISPLAYNAME":"TAKEN"}})") : Usual(r);
  });
  EXPECT_EQ(Run(op::SetProfileName{"Bob"}).error, Code::EXISTED_PROFILE_NAME);
  EXPECT_EQ(caches_.CurrentPlayer()->profileName, "Old");
  // Usual answers the change without any name, so the "Bob" expected in the cache below can only
  // come from the request.
  fake_.SetScript(Usual);
  service::PlayerResult named = Run(op::SetProfileName{"Bob"});
  ASSERT_TRUE(named.Success()) << named.error;
  EXPECT_EQ(caches_.CurrentPlayer()->profileName, "Bob");
  // The refused attempt was recorded as well, so the last request is the one to look at.
  EXPECT_EQ(json::parse(fake_.RequestsTo("/v1/account/change").back().body)["displayName"], "Bob");
}

TEST_F(RemoteService, NoStoredLoginIsResumedAndAGuestIsTheDevicesOwn) {
  EXPECT_EQ(Run(op::ValidateLoginToken{}).error, Code::INVALID_PLAYER_DATA);
  // The argument is deliberately unlike the configured device id: the body must carry "device-1"
  // from the settings.
  ASSERT_TRUE(Run(op::GuestLogin{"the argument"}).Success());
  const auto sent = fake_.RequestsTo("/v1/auth/device");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(sent[0].body), json::parse(R"({"deviceId":"device-1"})"));
  EXPECT_TRUE(fake_.RequestsTo("/v1/event").empty());
}

TEST_F(RemoteService, NothingGoesOutForAPlayerTheGameDoesNotShow) {
  SignedIn();
  // Only the cache loses its player; the client still holds the session of p1. That alone must
  // stop the call.
  caches_.SetCurrentPlayer(nullptr);
  EXPECT_EQ(Run(op::GetItemList{}).error, Code::INVALID_LOGIN_TOKEN);
  SignedIn();
  // Now the cache shows p1 while the client is p2. Sending would act on one player's account and
  // show the result under another.
  service_->Client().RestoreSession("p2", kToken);
  EXPECT_EQ(Run(op::GetItemList{}).error, Code::INVALID_LOGIN_TOKEN) << "the client signed in as somebody else";
  EXPECT_TRUE(fake_.RequestsTo("/v1/event").empty());
}

TEST_F(RemoteService, AServerOfOtherContentIsWarnedAbout) {
  SignedIn();
  // The result doesn't matter here; the call is made to set off the health check.
  Run(op::GetItemList{});
  // Other content only earns a warning: the server still counts as available.
  EXPECT_TRUE(service_->Client().IsAvailable());
  // The health check runs beside the call: its answer may come a few frames later.
  const char* warning = "the server's content differs from this client's";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!log_.Contains(LogLevel::Warning, warning) && std::chrono::steady_clock::now() < until) {
    service_->Pump();
    service_->Client().Wait(5);
  }
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, warning));
}

}  // namespace
}  // namespace qelvar::remote_testing
