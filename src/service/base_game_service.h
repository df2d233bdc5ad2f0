#pragma once
// The frame of the game service: every game operation goes through Call, which
// logs it, picks the caller's credentials, raises the start and finish events
// and runs the caller's success or error action once the back end has answered,
// now or in a later frame. A back end is one Dispatch. The frame knows no engine
// type: the game loop calls Step.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "service/game_service_result.h"
#include "service/boxed_operation.h"
#include "service/operations.h"
#include "service/service_event.h"
#include "platform/core/fwd.h"
#include "player/fwd.h"

namespace qelvar::service {

template <class R>
using SuccessAction = std::function<void(const R&)>;
using ErrorAction = std::function<void(const std::string&)>;
template <class R>
using FinishAction = std::function<void(const R&)>;

class BaseGameService {
 public:
  static constexpr const char* AUTH_NORMAL = "NORMAL";
  static constexpr const char* AUTH_GUEST = "GUEST";
  static constexpr uint16_t BATTLE_RESULT_NONE = 0;
  static constexpr uint16_t BATTLE_RESULT_LOSE = 1;
  static constexpr uint16_t BATTLE_RESULT_WIN = 2;

  static constexpr const char* PREFS_PLAYER_ID = "PLAYER_ID";
  static constexpr const char* PREFS_LOGIN_TOKEN = "LOGIN_TOKEN";
  static constexpr const char* PREFS_IS_AUTO_PLAY = "G_IS_AUTO_PLAY";
  static constexpr const char* PREFS_IS_SPEED_MULTIPLY = "G_IS_SPEED_MULTIPLY";

  static constexpr float SERVICE_TIME_REFRESH_SECONDS = 5.0f;

  // Everything passed in lives at least as long as the service. The clock gives
  // client time; the caches are the client's (the signed-in player's credentials
  // come from them, and a logout clears them).
  BaseGameService(platform::core::Preferences& preferences, const platform::core::Clock& clock,
                  player::PlayerCaches& caches);
  virtual ~BaseGameService();
  BaseGameService(const BaseGameService&) = delete;
  BaseGameService& operator=(const BaseGameService&) = delete;

  ServiceEvent onServiceStart;
  ServiceEvent onServiceFinish;

  // Runs one game operation, for example
  //   service.Call(op::LevelUpItem{.itemId = id, .materials = picked}, onLevelled, onError);
  template <class Op>
  void Call(Op operation, SuccessAction<typename Op::Result> onSuccess = {}, ErrorAction onError = {});

  // Service time minus client time, in milliseconds.
  int64_t ServiceTimeOffset() const { return serviceTimeOffset_; }
  // Client time + ServiceTimeOffset.
  int64_t ServiceTimeMilliseconds() const;

  // Once a frame: the back end's own step (a remote one takes in its answers
  // here), then the clock refresh. Real seconds, unaffected by the time scale.
  void Step(float realDeltaSeconds);
  // No log line and no events: the loading indicator must not flash for it.
  void GetServiceTime();

  // The stored login; empty strings when absent.
  void SetPrefsLogin(const std::string& playerId, const std::string& loginToken);
  std::string GetPrefsPlayerId() const;
  std::string GetPrefsLoginToken() const;
  // Clears the current player, the caches and the stored login, then runs onLogout.
  // No back end is called.
  void Logout(const std::function<void()>& onLogout);

  player::PlayerCaches& Caches() const { return caches_; }
  // Whether friends are kept between players. The local back ends answer the friend
  // operations without keeping any, so the screens offer no friend buttons there.
  virtual bool KeepsFriends() const { return false; }

 protected:
  // One call handed to a back end. Its finish runs exactly once, now or later,
  // with the operation's own result type, which reports a failure through its
  // error code.
  struct PendingCall {
    Caller caller;
    BoxedOperation operation;
    std::function<void(AnyResult&&)> finish;
  };
  virtual void Dispatch(PendingCall call) = 0;
  // The back end's part of Step; the local ones have nothing to do.
  virtual void StepBackEnd() {}

  const platform::core::Clock& ClientClock() const { return clock_; }

 private:
  Caller CallerFrom(CallerSource source) const;
  // Logs the call and raises onServiceStart.
  void BeginCall(const char* logName);

  platform::core::Preferences& preferences_;
  const platform::core::Clock& clock_;
  player::PlayerCaches& caches_;
  int64_t serviceTimeOffset_ = 0;
  float updateTimeCounter_ = 0;
};

template <class Op>
void BaseGameService::Call(Op operation, SuccessAction<typename Op::Result> onSuccess, ErrorAction onError) {
  using R = typename Op::Result;
  constexpr bool kAnnounced = Op::kInfo.logName != nullptr;
  Caller caller = CallerFrom(Op::kInfo.caller);
  if constexpr (kAnnounced) BeginCall(Op::kInfo.logName);
  Dispatch({std::move(caller), BoxedOperation::Of(std::move(operation)),
            [finish = kAnnounced ? &onServiceFinish : nullptr, onSuccess = std::move(onSuccess),
             onError = std::move(onError)](AnyResult&& answer) {
              const R& result = ResultIn<R>(answer);
              if (finish) finish->Invoke();
              if (result.Success()) {
                if (onSuccess) onSuccess(result);
              } else if (onError) {
                onError(result.error);
              }
            }});
}

}  // namespace qelvar::service
