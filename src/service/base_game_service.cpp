#include "service/base_game_service.h"

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "player/player_caches.h"

namespace qelvar::service {

BaseGameService::BaseGameService(platform::core::Preferences& preferences, const platform::core::Clock& clock,
                                 player::PlayerCaches& caches)
    : preferences_(preferences), clock_(clock), caches_(caches) {}

BaseGameService::~BaseGameService() = default;

int64_t BaseGameService::ServiceTimeMilliseconds() const { return clock_.NowMilliseconds() + serviceTimeOffset_; }

void BaseGameService::Step(float realDeltaSeconds) {
  StepBackEnd();
  updateTimeCounter_ -= realDeltaSeconds;
  if (updateTimeCounter_ <= 0) {
    updateTimeCounter_ = SERVICE_TIME_REFRESH_SECONDS;
    GetServiceTime();
  }
}

void BaseGameService::GetServiceTime() {
  // A failed answer carries no time; taking its 0 would put the offset two
  // thousand years off, so the last good offset stays.
  Call(op::GetServiceTime{}, [this](const ServiceTimeResult& result) {
    serviceTimeOffset_ = result.serviceTime - clock_.NowMilliseconds();
  });
}

Caller BaseGameService::CallerFrom(CallerSource source) const {
  switch (source) {
    case CallerSource::None:
      return {};
    case CallerSource::Preferences:
      return {GetPrefsPlayerId(), GetPrefsLoginToken()};
    case CallerSource::CurrentPlayer:
      // A call without a signed-in player is a caller error; the back end then
      // answers with an invalid login token.
      if (player::PlayerPtr current = caches_.CurrentPlayer()) return {current->id, current->loginToken};
      return {};
  }
  return {};
}

void BaseGameService::BeginCall(const char* logName) {
  platform::core::LogInfo(std::string("Call Service: ") + logName);
  onServiceStart.Invoke();
}

void BaseGameService::SetPrefsLogin(const std::string& playerId, const std::string& loginToken) {
  if (GetPrefsPlayerId() != playerId) {
    // Another player's battle settings do not carry over.
    preferences_.DeleteKey(PREFS_IS_AUTO_PLAY);
    preferences_.DeleteKey(PREFS_IS_SPEED_MULTIPLY);
  }
  preferences_.SetString(PREFS_PLAYER_ID, playerId);
  preferences_.SetString(PREFS_LOGIN_TOKEN, loginToken);
  preferences_.Save();
}

std::string BaseGameService::GetPrefsPlayerId() const { return preferences_.GetString(PREFS_PLAYER_ID, ""); }

std::string BaseGameService::GetPrefsLoginToken() const { return preferences_.GetString(PREFS_LOGIN_TOKEN, ""); }

void BaseGameService::Logout(const std::function<void()>& onLogout) {
  caches_.ClearSignedIn();
  SetPrefsLogin("", "");
  if (onLogout) onLogout();
}

}  // namespace qelvar::service
