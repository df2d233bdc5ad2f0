#pragma once
// The remote back end of the service frame: the game rules run on the hosted
// backend. Every game operation goes out as the custom event "SERVICE_EVENT"
// whose TARGET names it and whose DATA carries its arguments (the wire form of
// the operations' one description); accounts use the backend's account
// requests and purchases its receipt requests. The backend's client keeps the
// sign-in: the frame's player id and login token are never sent.
//
// Answers come in a later frame, when the frame's Step steps the client; an
// answer this back end makes itself (a refused name, the auth list) waits for
// the next Step too, so that callers meet one behaviour.

#include <deque>
#include <functional>
#include <string>

#include "platform/backend/backend_client.h"
#include "service/base_game_service.h"

namespace qelvar::data {
class GameDatabase;
}

namespace qelvar::service::remote {

struct RemoteServiceSettings {
  // The backend's address, the device id, time-outs. The content digest is
  // filled in from the game data.
  platform::backend::BackendSettings backend;
};

class RemoteGameService : public BaseGameService {
 public:
  // The preference that names a game server to play on ("http://host:port").
  static constexpr const char* PREFS_SERVER_URL = "SERVER_URL";

  // Everything passed in lives at least as long as the service.
  RemoteGameService(RemoteServiceSettings settings, const data::GameDatabase& database,
                    platform::core::Preferences& preferences, const platform::core::Clock& clock,
                    player::PlayerCaches& caches);
  ~RemoteGameService() override;

  platform::backend::BackendClient& Client() { return client_; }
  const data::GameDatabase& Database() const { return database_; }
  // Calls whose answer has not been handed over yet.
  size_t Pending() const { return client_.Pending() + later_.size(); }
  // A game server keeps friends between its players.
  bool KeepsFriends() const override { return true; }

 protected:
  void Dispatch(PendingCall call) override;
  void StepBackEnd() override;

 private:
  using Finish = std::function<void(AnyResult&&)>;

  template <class Op>
  void Send(const Caller& caller, Op operation, Finish finish);
  template <class Op>
  void SendEvent(Op operation, Finish finish);
  void Register(const op::Register& operation, Finish finish);
  void Login(const std::string& username, const std::string& password, Finish finish);
  void RegisterOrLogin(const op::RegisterOrLogin& operation, Finish finish);
  void GuestLogin(Finish finish);
  void SetProfileName(const op::SetProfileName& operation, Finish finish);
  template <class Op>
  void Purchase(const Op& operation, Finish finish);
  // After a sign-in: the player's name, exp and formation.
  void RequestAccountDetails(player::PlayerPtr player, Finish finish);
  // The error code of a failed request, logged with the error object.
  std::string FailureCode(const char* what, const platform::backend::BackendErrors& errors) const;
  // Hands a result over in the next Step.
  void Later(Finish finish, AnyResult result);

  const data::GameDatabase& database_;
  platform::backend::BackendClient client_;
  std::deque<std::pair<Finish, AnyResult>> later_;
  bool availabilityLogged_ = false;
};

// The BLAKE2b-256 digest (hex) of the content's export text, as the backend's
// health answer shows the digest of what it serves.
std::string ContentDigest(const data::GameDatabase& database);

}  // namespace qelvar::service::remote
