#pragma once
// What the save-file programs do with a store once it has opened a fuzzed file:
// the player of the saved game (from the save's own preferences) signs in again,
// reads every list and writes twice. The rules must answer each call, with an
// error where the file cannot serve it; the fuzzed bytes are never fixed up.

#include <filesystem>
#include <memory>
#include <string>

#include "data/content_loader.h"
#include "fuzz/fuzz_support.h"
#include "platform/core/clock.h"
#include "platform/core/preferences.h"
#include "platform/core/random.h"
#include "player/player_caches.h"
#include "service/local/local_game_service.h"
#include "service/operations.h"

namespace qelvar::fuzz {

// The saved game's content and the credentials its preferences hold. `kind` is
// the fixture folder: "sqlite" or "docstore".
class SaveSession {
 public:
  explicit SaveSession(const char* kind) {
    const std::filesystem::path saves = std::filesystem::path(QELVAR_FIXTURES_DIR) / "saves";
    auto loaded = data::LoadContent(saves / "content");
    if (!loaded.ok()) Broken("the saves' content does not load");
    database_ = std::move(loaded.database);
    const auto prefsFile = FreshFolder(std::string("prefs-") + kind) / "preferences.json";
    WriteBytes(prefsFile, ReadBytes(saves / kind / "preferences.json"));
    preferences_ =
        std::make_unique<platform::core::Preferences>(platform::core::PreferencesSettings{prefsFile});
    caller_.playerId = preferences_->GetString("PLAYER_ID");
    caller_.loginToken = preferences_->GetString("LOGIN_TOKEN");
    if (!database_->stages.empty()) stageId_ = database_->stages.front()->id;
  }

  const data::GameDatabase& Database() const { return *database_; }
  platform::core::Preferences& Preferences() { return *preferences_; }
  const platform::core::Clock& Clock() const { return clock_; }
  platform::core::RandomSource& Random() { return random_; }
  // Fresh for every input: caches must not carry one input's records into the next.
  std::unique_ptr<player::PlayerCaches> NewCaches() const {
    return std::make_unique<player::PlayerCaches>(*database_);
  }

  void Play(service::local::LocalGameService& service) {
    random_.Seed(1);
    namespace op = service::op;
    (void)service.Run(caller_, op::ValidateLoginToken{.refreshToken = true});
    (void)service.Run(caller_, op::GetAuthList{});
    auto items = service.Run(caller_, op::GetItemList{});
    (void)service.Run(caller_, op::GetCurrencyList{});
    (void)service.Run(caller_, op::GetStaminaList{});
    (void)service.Run(caller_, op::GetFormationList{});
    (void)service.Run(caller_, op::GetUnlockItemList{});
    (void)service.Run(caller_, op::GetClearStageList{});
    (void)service.Run(caller_, op::SetProfileName{.profileName = "Fuzz"});
    (void)service.Run(caller_, op::StartStage{.stageDataId = stageId_});
    if (items.list.size() >= 2 && items.list[0] && items.list[1]) {
      op::LevelUpItem levelUp{.itemId = items.list[0]->id};
      levelUp.materials[items.list[1]->id] = 1;
      (void)service.Run(caller_, levelUp);
    }
  }

 private:
  std::unique_ptr<data::GameDatabase> database_;
  std::unique_ptr<platform::core::Preferences> preferences_;
  platform::core::ManualClock clock_{1'767'225'600'000};
  platform::core::RandomSource random_{1};
  service::Caller caller_;
  std::string stageId_;
};

}  // namespace qelvar::fuzz
