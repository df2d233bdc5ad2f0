#pragma once
// One fixture for every rule case: a fresh store of the back end under test in a
// temporary folder, the suite's content, a manual clock and a seeded random
// source, and the client caches the service takes the signed-in player from.
// Calls go through the service's public Call and wait for their one answer
// (before the call returns on a local back end, in a later frame remotely).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/preferences.h"
#include "platform/core/random.h"
#include "player/player.h"
#include "player/player_auth.h"
#include "player/player_caches.h"
#include "player/player_clear_stage.h"
#include "player/player_currency.h"
#include "player/player_formation.h"
#include "player/player_item.h"
#include "player/player_stamina.h"
#include "player/player_unlock_item.h"
#include "service/game_service_error_code.h"
#include "service/operations.h"
#include "support/backends.h"
#include "support/small_game.h"
#include "support/temp_folder.h"

namespace qelvar::rules_testing {

using namespace support::small_game;
using support::AllBackends;
using support::Backend;
using support::BackendEnv;
using support::DocumentStoreBackend;
namespace Code = service::GameServiceErrorCode;
namespace op = service::op;
using service::PlayerResult;

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) { return info.param.name; }

// A case whose rule the remote protocol fixes otherwise (accounts, sessions and
// friends are the server's): skipped there, with the reason.
#define QELVAR_NOT_REMOTE(why) \
  if (GetParam().remote) GTEST_SKIP() << "remote back end: " << why

class RulesTest : public ::testing::TestWithParam<Backend> {
 protected:
  static constexpr uint64_t kSeed = 20260501;

  RulesTest() : clock_(platform::core::MillisecondsFromCivil(2026, 5, 1, 12)), random_(kSeed) {}

  void SetUp() override {
    content_ = support::MakeSmallGame();
    preferences_ = std::make_unique<platform::core::Preferences>(
        platform::core::PreferencesSettings{folder_ / "preferences.json"});
    caches_ = std::make_unique<player::PlayerCaches>(*content_);
    service_ = GetParam().make(Env());
  }

  void TearDown() override {
    service_.reset();
    caches_.reset();
  }

  BackendEnv Env() { return BackendEnv{folder_, *content_, *preferences_, clock_, random_, *caches_}; }

  // One operation through the frame, as the signed-in player; an error answer
  // comes back as a result with that code.
  template <class Op>
  typename Op::Result Send(Op operation) {
    int answers = 0;
    typename Op::Result result = support::CallOnce(*service_, std::move(operation), &answers);
    EXPECT_EQ(answers, 1) << "a back end answers exactly once";
    return result;
  }

  // The credentials the operations of a signed-in player send.
  void As(const std::string& playerId, const std::string& loginToken) {
    support::ActAs(*service_, playerId, loginToken);
    if (playerId.empty()) {
      caches_->SetCurrentPlayer(nullptr);
      return;
    }
    auto current = std::make_shared<player::Player>(content_.get());
    current->id = playerId;
    current->loginToken = loginToken;
    caches_->SetCurrentPlayer(current);
  }
  void As(const player::PlayerPtr& player) { As(player->id, player->loginToken); }

  PlayerResult Register(const std::string& username, const std::string& password) {
    return Send(op::Register{.username = username, .password = password});
  }
  PlayerResult Login(const std::string& username, const std::string& password) {
    return Send(op::Login{.username = username, .password = password});
  }
  PlayerResult RegisterOrLogin(const std::string& username, const std::string& password) {
    return Send(op::RegisterOrLogin{.username = username, .password = password});
  }
  PlayerResult GuestLogin(const std::string& deviceId) { return Send(op::GuestLogin{.deviceId = deviceId}); }
  // With the stored login of the preferences.
  PlayerResult ValidateLoginToken(const std::string& playerId, const std::string& loginToken, bool refresh) {
    service_->SetPrefsLogin(playerId, loginToken);
    return Send(op::ValidateLoginToken{.refreshToken = refresh});
  }
  PlayerResult SetProfileName(const std::string& profileName) {
    return Send(op::SetProfileName{.profileName = profileName});
  }

  service::AuthListResult AuthList() { return Send(op::GetAuthList{}); }
  service::ItemListResult ItemList() { return Send(op::GetItemList{}); }
  service::CurrencyListResult CurrencyList() { return Send(op::GetCurrencyList{}); }
  service::StaminaListResult StaminaList() { return Send(op::GetStaminaList{}); }
  service::FormationListResult FormationList() { return Send(op::GetFormationList{}); }
  service::UnlockItemListResult UnlockItemList() { return Send(op::GetUnlockItemList{}); }
  service::ClearStageListResult ClearStageList() { return Send(op::GetClearStageList{}); }

  // A registered player with the start data; fails the test when registration fails.
  player::PlayerPtr NewPlayer(const std::string& username, const std::string& password = "secret") {
    PlayerResult result = Register(username, password);
    EXPECT_TRUE(result.Success()) << result.error;
    return result.player;
  }

  bool NormalizedText() const { return GetParam().normalizedText; }
  // Accounts and sessions are the game server's: its tokens are 64 hex digits,
  // a sign-in opens a session beside the others, a registration fetches no
  // account details and the auth list is always empty.
  bool Remote() const { return GetParam().remote; }

  support::TempFolder tempFolder_{"rules"};
  std::filesystem::path folder_ = tempFolder_.path();
  std::unique_ptr<data::GameDatabase> content_;
  std::unique_ptr<platform::core::Preferences> preferences_;
  platform::core::ManualClock clock_;
  platform::core::RandomSource random_;
  std::unique_ptr<player::PlayerCaches> caches_;
  std::unique_ptr<service::BaseGameService> service_;
};

}  // namespace qelvar::rules_testing
