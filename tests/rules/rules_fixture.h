#pragma once
// One fixture for every rule case: a fresh store of the back end under test in a
// temporary folder, the suite's content, a manual clock and a seeded random
// source. Calls go through the service's public operations and wait for the one
// answer the local back ends give before returning.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "backends.h"
#include "platform/core/clock.h"
#include "platform/core/preferences.h"
#include "platform/core/random.h"
#include "player/player.h"
#include "player/player_auth.h"
#include "player/player_clear_stage.h"
#include "player/player_currency.h"
#include "player/player_formation.h"
#include "player/player_item.h"
#include "player/player_stamina.h"
#include "player/player_unlock_item.h"
#include "rules_content.h"
#include "service/game_service_error_code.h"

namespace qelvar::rules_testing {

namespace Code = service::GameServiceErrorCode;
using service::PlayerResult;

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) { return info.param.name; }

class RulesTest : public ::testing::TestWithParam<Backend> {
 protected:
  static constexpr uint64_t kSeed = 20260501;

  RulesTest() : clock_(platform::core::MillisecondsFromCivil(2026, 5, 1, 12)), random_(kSeed) {}

  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "qelvar-rules-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    content_ = MakeRulesContent();
    preferences_ = std::make_unique<platform::core::Preferences>(
        platform::core::PreferencesSettings{folder_ / "preferences.json"});
    ClearClientState();
    service_ = GetParam().make(BackendEnv{folder_, *content_, *preferences_, clock_, random_});
  }

  void TearDown() override {
    service_.reset();
    ClearClientState();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  static void ClearClientState() {
    player::Player::SetCurrentPlayer(nullptr);
    player::Player::ClearData();
    player::PlayerAuth::ClearData();
    player::PlayerCurrency::ClearData();
    player::PlayerFormation::ClearData();
    player::PlayerItem::ClearData();
    player::PlayerStamina::ClearData();
    player::PlayerUnlockItem::ClearData();
    player::PlayerClearStage::ClearData();
  }

  // The one answer of a call; an error answer comes back as a result with that code.
  template <class R, class Call>
  R Await(Call call) {
    std::optional<R> answer;
    int answers = 0;
    call([&](const R& result) { answer = result, ++answers; },
         [&](const std::string& error) {
           R failed;
           failed.error = error;
           answer = failed;
           ++answers;
         });
    EXPECT_EQ(answers, 1) << "a local back end answers exactly once, before the call returns";
    if (!answer) {
      R none;
      none.error = "no answer";
      return none;
    }
    return *answer;
  }

  // The credentials the operations of a signed-in player send.
  void As(const std::string& playerId, const std::string& loginToken) {
    if (playerId.empty()) {
      player::Player::SetCurrentPlayer(nullptr);
      return;
    }
    auto current = std::make_shared<player::Player>();
    current->id = playerId;
    current->loginToken = loginToken;
    player::Player::SetCurrentPlayer(current);
  }
  void As(const player::PlayerPtr& player) { As(player->id, player->loginToken); }

  PlayerResult Register(const std::string& username, const std::string& password) {
    return Await<PlayerResult>([&](auto ok, auto fail) { service_->Register(username, password, ok, fail); });
  }
  PlayerResult Login(const std::string& username, const std::string& password) {
    return Await<PlayerResult>([&](auto ok, auto fail) { service_->Login(username, password, ok, fail); });
  }
  PlayerResult RegisterOrLogin(const std::string& username, const std::string& password) {
    return Await<PlayerResult>([&](auto ok, auto fail) { service_->RegisterOrLogin(username, password, ok, fail); });
  }
  PlayerResult GuestLogin(const std::string& deviceId) {
    return Await<PlayerResult>([&](auto ok, auto fail) { service_->GuestLogin(deviceId, ok, fail); });
  }
  // With the stored login of the preferences.
  PlayerResult ValidateLoginToken(const std::string& playerId, const std::string& loginToken, bool refresh) {
    service_->SetPrefsLogin(playerId, loginToken);
    return Await<PlayerResult>([&](auto ok, auto fail) { service_->ValidateLoginToken(refresh, ok, fail); });
  }
  PlayerResult SetProfileName(const std::string& profileName) {
    return Await<PlayerResult>([&](auto ok, auto fail) { service_->SetProfileName(profileName, ok, fail); });
  }

  service::AuthListResult AuthList() {
    return Await<service::AuthListResult>([&](auto ok, auto fail) { service_->GetAuthList(ok, fail); });
  }
  service::ItemListResult ItemList() {
    return Await<service::ItemListResult>([&](auto ok, auto fail) { service_->GetItemList(ok, fail); });
  }
  service::CurrencyListResult CurrencyList() {
    return Await<service::CurrencyListResult>([&](auto ok, auto fail) { service_->GetCurrencyList(ok, fail); });
  }
  service::StaminaListResult StaminaList() {
    return Await<service::StaminaListResult>([&](auto ok, auto fail) { service_->GetStaminaList(ok, fail); });
  }
  service::FormationListResult FormationList() {
    return Await<service::FormationListResult>([&](auto ok, auto fail) { service_->GetFormationList(ok, fail); });
  }
  service::UnlockItemListResult UnlockItemList() {
    return Await<service::UnlockItemListResult>([&](auto ok, auto fail) { service_->GetUnlockItemList(ok, fail); });
  }
  service::ClearStageListResult ClearStageList() {
    return Await<service::ClearStageListResult>([&](auto ok, auto fail) { service_->GetClearStageList(ok, fail); });
  }

  // A registered player with the start data; fails the test when registration fails.
  player::PlayerPtr NewPlayer(const std::string& username, const std::string& password = "secret") {
    PlayerResult result = Register(username, password);
    EXPECT_TRUE(result.Success()) << result.error;
    return result.player;
  }

  bool NormalizedText() const { return GetParam().normalizedText; }

  std::filesystem::path folder_;
  std::unique_ptr<data::GameDatabase> content_;
  std::unique_ptr<platform::core::Preferences> preferences_;
  platform::core::ManualClock clock_;
  platform::core::RandomSource random_;
  std::unique_ptr<service::BaseGameService> service_;
};

}  // namespace qelvar::rules_testing
