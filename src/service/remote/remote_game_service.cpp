/*
 * Runs the game's operations against a remote backend through one client object. Dispatch unpacks
 * an operation and Send picks its path at compile time: an account call, a purchase, a custom
 * event, or an answer made here without any request. Each path takes over the caller's finish
 * callback and passes it along until one answer or failure uses it. Answers decided locally wait
 * in a queue that StepBackEnd empties, so they never arrive inside the call that asked. Backend
 * errors are turned into game error codes, and a successful event answer is checked for the
 * members the game needs before it is handed on.
 */
#include "service/remote/remote_game_service.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <utility>
#include <variant>

#include "data/tools/content_export.h"
#include "data/game_database.h"
#include "platform/core/log.h"
#include "player/player.h"
#include "player/player_caches.h"
#include "service/game_service_error_code.h"
#include "service/local/rules_text.h"
#include "service/wire/event_codec.h"

namespace qelvar::service::remote {

using nlohmann::json;
using platform::backend::BackendErrors;
using platform::core::LogError;
using platform::core::LogInfo;
using platform::core::LogWarning;
namespace Code = GameServiceErrorCode;

namespace {

// Shared by all custom events; the target sent beside it tells the operations apart.
constexpr const char* kEventKey = "SERVICE_EVENT";

// False for a missing member, for one of another type, and for script data that is null or no
// object, since find then gives end(). Callers can therefore ask without checking the answer's
// shape first.
bool HasNumber(const json& scriptData, const char* name) {
  auto it = scriptData.find(name);
  return it != scriptData.end() && it->is_number();
}

// The member a successful answer lacks although the client cannot go on
// without it; none when the answer is whole. Members that may be missing are
// only warned about.
template <class Op, class R>
const char* MissingMember(const Op& operation, const json& scriptData, const R& result) {
  // The branches must be if constexpr: session, stamina or serviceTime exist only on some result
  // types, so a plain if would not compile for the others.
  if constexpr (std::is_same_v<Op, op::StartStage>) {
    // A battle on no session cannot be finished: the stamina would be paid for nothing.
    if (result.session.empty()) return "session";
    if (!result.stamina) return "stamina";
  } else if constexpr (std::is_same_v<Op, op::FinishStage>) {
    // Looked up in the raw script data, because once read into the result a missing number can't
    // be told from a real 0.
    if (!HasNumber(scriptData, "rating")) return "rating";
    // Only a win brings the player and the clear; a loss has neither.
    if (operation.battleResult == BaseGameService::BATTLE_RESULT_WIN) {
      if (!result.player) return "player";
      if (!result.clearStage) return "clearStage";
    }
    // A missing reward is no reason to refuse the answer: the stage counts as finished and the
    // reward stays 0, with one warning for each absent number.
    for (const char* number : {"rewardPlayerExp", "rewardCharacterExp", "rewardSoftCurrency"}) {
      if (!HasNumber(scriptData, number)) LogWarning(std::string("FinishStage answer without ") + number + ": read as 0");
    }
  } else if constexpr (std::is_same_v<Op, op::SelectFormation>) {
    if (!result.player) return "player";
  } else if constexpr (std::is_same_v<Op, op::GetServiceTime>) {
    // A time of 0 would put the clock two thousand years back.
    if (result.serviceTime <= 0) return "serviceTime";
  }
  (void)operation;
  (void)scriptData;
  (void)result;
  // Reached by a whole answer and by operations without a branch above, such as EvolveItem, which
  // have no required member.
  return nullptr;
}

}  // namespace

// Fingerprint of the game content as lowercase hex: the database is exported to text and that text
// is hashed without a key. Any change in the exported text, even in its order, gives another
// digest.
std::string ContentDigest(const data::GameDatabase& database) {
  const std::string exported = data::ExportContent(database);
  unsigned char digest[crypto_generichash_BYTES];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(exported.data()), exported.size(),
                     nullptr, 0);
  // Two hex digits for each byte plus the closing zero: a 32-byte digest needs 65 characters. The
  // zero is also what ends the returned string.
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

namespace {
// Takes the settings by value and returns them, so that the digest can be filled in within the
// constructor's initializer list, before the client is built from them. A contentHash already set
// by the caller is overwritten.
platform::backend::BackendSettings WithDigest(platform::backend::BackendSettings settings,
                                              const data::GameDatabase& database) {
  settings.contentHash = ContentDigest(database);
  return settings;
}
}  // namespace

RemoteGameService::RemoteGameService(RemoteServiceSettings settings, const data::GameDatabase& database,
                                     platform::core::Preferences& preferences, const platform::core::Clock& clock,
                                     player::PlayerCaches& caches)
    : BaseGameService(preferences, clock, caches),
      database_(database),
      client_(WithDigest(std::move(settings.backend), database)) {}

RemoteGameService::~RemoteGameService() = default;

// Hands out the queued local answers first, then lets the client do its work. The availability
// line is logged once in the life of this object, even if the connection is lost and comes back.
void RemoteGameService::StepBackEnd() {
  // Only what was queued before this step: an answer handed over now may queue another.
  std::deque<std::pair<Finish, AnyResult>> due;
  // After the swap later_ is empty, so a finish that calls Later appends to a fresh queue and not
  // to the one being walked. Its answer comes with the next step, which also keeps a callback that
  // asks again each time from looping here forever.
  due.swap(later_);
  for (auto& [finish, result] : due) finish(std::move(result));
  client_.Step();
  if (!availabilityLogged_ && client_.IsAvailable()) {
    availabilityLogged_ = true;
    LogInfo("Game service available");
  }
}

// Queues an answer that needs no request. Code that decides a result on the spot goes through here
// instead of calling finish, so callers see the same order for local and remote answers: the call
// returns first, the answer follows.
void RemoteGameService::Later(Finish finish, AnyResult result) { later_.emplace_back(std::move(finish), std::move(result)); }

// Logs the failure and picks the general code for it. Callers that know more specific errors call
// this first and then replace the code, so the log line is written in either case.
std::string RemoteGameService::FailureCode(const char* what, const BackendErrors& errors) const {
  LogError(std::string(what) + " failed: " + errors.text);
  if (errors.status == 401) return Code::INVALID_LOGIN_TOKEN;
  // NOT_AVAILABLE needs all three: no answer, no timeout, and a client that is not available now.
  // A request that timed out is reported as UNKNOW even while the connection is down.
  if (errors.NoAnswer() && !errors.timedOut && !client_.IsAvailable()) return Code::NOT_AVAILABLE;
  return Code::UNKNOW;
}

// The visit turns the variant back into its concrete type so that Send can choose by type.
// Operation and finish are moved out, so a pending call can be dispatched only once.
void RemoteGameService::Dispatch(PendingCall call) {
  std::visit([&](auto& operation) { Send(call.caller, std::move(operation), std::move(call.finish)); },
             *call.operation);
}

// Compile-time switch over the operations. Local refusals and fixed answers go through Later; the
// rest start a request that owns finish from then on.
template <class Op>
void RemoteGameService::Send(const Caller& caller, Op operation, Finish finish) {
  using R = typename Op::Result;
  // Applies only to operations made in the name of the signed-in player; sign-in itself and
  // content lists skip it. With "p1" in the caches and the client signed in as "p2", the call ends
  // with INVALID_LOGIN_TOKEN. A client that is not signed in at all passes here, and SendEvent
  // then refuses events.
  if constexpr (Op::kInfo.caller == CallerSource::CurrentPlayer) {
    // Signed out, or the client signed in as somebody else: nothing goes out
    // in the name of a player the game does not show.
    if (caller.playerId.empty() || (client_.IsSignedIn() && client_.UserId() != caller.playerId)) {
      if (!caller.playerId.empty()) LogWarning(std::string(Op::kInfo.name) + ": the signed-in player changed");
      return Later(std::move(finish), Fail<R>(Code::INVALID_LOGIN_TOKEN));
    }
  }
  if constexpr (std::is_same_v<Op, op::Register>) {
    Register(operation, std::move(finish));
  } else if constexpr (std::is_same_v<Op, op::Login>) {
    Login(operation.username, operation.password, std::move(finish));
  } else if constexpr (std::is_same_v<Op, op::RegisterOrLogin>) {
    RegisterOrLogin(operation, std::move(finish));
  } else if constexpr (std::is_same_v<Op, op::GuestLogin>) {
    GuestLogin(std::move(finish));
  } else if constexpr (std::is_same_v<Op, op::ValidateLoginToken>) {
    // A stored login is never resumed here: the login scene asks for one.
    Later(std::move(finish), Fail<R>(Code::INVALID_PLAYER_DATA));
  } else if constexpr (std::is_same_v<Op, op::SetProfileName>) {
    SetProfileName(operation, std::move(finish));
  } else if constexpr (std::is_same_v<Op, op::GetAuthList>) {
    // No request is made: the caller gets a default-made list result.
    Later(std::move(finish), R{});
  } else if constexpr (std::is_same_v<Op, op::OpenIapPackage_iOS> || std::is_same_v<Op, op::OpenIapPackage_Android>) {
    Purchase(operation, std::move(finish));
  } else {
    // What is left must be an event. A new operation marked event = false stops the build here
    // until it gets its own branch above.
    static_assert(Op::kInfo.event, "an operation without a remote form");
    SendEvent(std::move(operation), std::move(finish));
  }
}

// Sends an operation as a custom event and reads the answer back into its result type. The
// operation travels with the callback, because reading the answer needs to know which operation it
// belongs to.
template <class Op>
void RemoteGameService::SendEvent(Op operation, Finish finish) {
  using R = typename Op::Result;
  if (!client_.IsSignedIn()) {
    // Nobody signed in yet: the backend answers nobody. The quiet clock refresh
    // asks every few seconds before sign-in too; it needs no log line.
    if (Op::kInfo.logName) LogError(std::string(Op::kInfo.name) + ": nobody is signed in");
    return Later(std::move(finish), Fail<R>(Code::INVALID_LOGIN_TOKEN));
  }
  AnyOperation any(std::move(operation));
  // Target and data are taken before the call below, since the lambda's capture moves the
  // operation away and arguments have no fixed order of evaluation.
  const char* target = wire::TargetOf(any);
  json data = wire::EventData(any);
  client_.CustomEvent(kEventKey, target, data,
                      [this, any = std::move(any), finish = std::move(finish)](const platform::backend::EventAnswer& answer) {
                        if (answer.errors.Any()) return finish(Fail<R>(FailureCode(Op::kInfo.name, answer.errors).c_str()));
                        // An answer without script data becomes a null value, so the reader and
                        // the member check below treat it like any other answer.
                        const json scriptData = answer.scriptData ? *answer.scriptData : json();
                        std::vector<std::string> warnings;
                        AnyResult result = wire::ReadScriptData(any, scriptData, &database_, warnings);
                        for (const std::string& warning : warnings) {
                          LogWarning(std::string(Op::kInfo.name) + " answer: " + warning);
                        }
                        // Refers into result, so it may be used only until result is moved into
                        // finish at the end.
                        const R& read = std::get<R>(result);
                        // Only successes are checked for missing members; a refusal keeps the
                        // error code it was read with.
                        if (read.Success()) {
                          if (const char* missing = MissingMember(std::get<Op>(any), scriptData, read)) {
                            LogError(std::string(Op::kInfo.name) + " answer without a usable \"" + missing + "\"");
                            return finish(Fail<R>(Code::UNKNOW));
                          }
                        }
                        finish(std::move(result));
                      });
}

// --- accounts -------------------------------------------------------------------

namespace {

// What the rules of every back end refuse before anything is looked up.
const char* CredentialsProblem(const std::string& username, const std::string& password) {
  // A username of spaces counts as empty, but a password of spaces does not: only one without any
  // bytes is refused here.
  if (local::IsBlankText(username) || password.empty()) return Code::EMPTY_USERNAME_OR_PASSWORD;
  // The password limit is in bytes, not characters: four "é" in UTF-8 count as 8.
  if (!local::IsNameText(username, local::kMaxUsernameCharacters) || password.size() > local::kMaxPasswordBytes) {
    return Code::INVALID_USERNAME_OR_PASSWORD;
  }
  return nullptr;
}

}  // namespace

// Creates the account and answers with a player that carries only the new id and token; profile
// name, exp and formation are not fetched here.
void RemoteGameService::Register(const op::Register& operation, Finish finish) {
  if (const char* problem = CredentialsProblem(operation.username, operation.password)) {
    return Later(std::move(finish), Fail<PlayerResult>(problem));
  }
  // One space: the name is asked for at the first sign-in.
  client_.Register(" ", operation.username, operation.password,
                   [this, finish = std::move(finish)](const platform::backend::AuthAnswer& answer) {
                     if (answer.errors.Any()) {
                       // The general code comes first and the known field errors then override it:
                       // a taken username ends as EXISTED_USERNAME, whatever the status said.
                       std::string code = FailureCode("Register", answer.errors);
                       if (answer.errors.Is("USERNAME", "TAKEN")) code = Code::EXISTED_USERNAME;
                       if (answer.errors.Is("USERNAME", "INVALID") || answer.errors.Is("PASSWORD", "INVALID")) {
                         code = Code::INVALID_USERNAME_OR_PASSWORD;
                       }
                       return finish(Fail<PlayerResult>(code.c_str()));
                     }
                     PlayerResult result;
                     result.player = std::make_shared<player::Player>(&database_);
                     result.player->id = answer.userId;
                     result.player->loginToken = answer.authToken;
                     finish(std::move(result));
                   });
}

// Signs in in two requests: authentication gives id and token, then the account details complete
// the player. The callback is mutable because finish is moved on to the second request.
void RemoteGameService::Login(const std::string& username, const std::string& password, Finish finish) {
  if (const char* problem = CredentialsProblem(username, password)) {
    return Later(std::move(finish), Fail<PlayerResult>(problem));
  }
  client_.Authenticate(username, password,
                       [this, finish = std::move(finish)](const platform::backend::AuthAnswer& answer) mutable {
                         if (answer.errors.Any()) {
                           std::string code = FailureCode("Login", answer.errors);
                           if (answer.errors.Is("DETAILS", "UNRECOGNISED")) code = Code::INVALID_USERNAME_OR_PASSWORD;
                           return finish(Fail<PlayerResult>(code.c_str()));
                         }
                         auto player = std::make_shared<player::Player>(&database_);
                         player->id = answer.userId;
                         player->loginToken = answer.authToken;
                         RequestAccountDetails(std::move(player), std::move(finish));
                       });
}

// Registers first and signs in only after that succeeded, so the caller gets a player with account
// details. A failed registration, a taken username included, is passed on unchanged and no sign-in
// follows. The operation is copied into the callback because the reference is gone by the time the
// answer arrives.
void RemoteGameService::RegisterOrLogin(const op::RegisterOrLogin& operation, Finish finish) {
  Register(op::Register{operation.username, operation.password},
           [this, operation, finish = std::move(finish)](AnyResult&& registered) mutable {
             if (!std::get<PlayerResult>(registered).Success()) return finish(std::move(registered));
             Login(operation.username, operation.password, std::move(finish));
           });
}

void RemoteGameService::GuestLogin(Finish finish) {
  // The client sends the device's own id; the operation's argument stays here.
  client_.AuthenticateDevice([this, finish = std::move(finish)](const platform::backend::AuthAnswer& answer) mutable {
    if (answer.errors.Any()) return finish(Fail<PlayerResult>(FailureCode("Guest login", answer.errors).c_str()));
    auto player = std::make_shared<player::Player>(&database_);
    player->id = answer.userId;
    player->loginToken = answer.authToken;
    RequestAccountDetails(std::move(player), std::move(finish));
  });
}

// Last step of both sign-in paths. If the details can't be had, the whole sign-in is answered as
// failed, although authentication went through.
void RemoteGameService::RequestAccountDetails(player::PlayerPtr player, Finish finish) {
  client_.AccountDetails([this, player = std::move(player),
                          finish = std::move(finish)](const platform::backend::DetailsAnswer& answer) {
    if (answer.errors.Any()) return finish(Fail<PlayerResult>(FailureCode("Account details", answer.errors).c_str()));
    player->profileName = answer.displayName;
    if (answer.scriptData && answer.scriptData->is_object()) {
      const json& data = *answer.scriptData;
      // Script data is optional in each part: a missing or mistyped member leaves the player's
      // default and does not fail the sign-in.
      if (auto exp = data.find("exp"); exp != data.end()) {
        if (exp->is_number_integer()) {
          // Read as 64 bits and clamped before narrowing, so 3000000000 becomes 2147483647 instead
          // of wrapping to a negative value.
          player->exp = static_cast<int32_t>(std::clamp<int64_t>(exp->get<int64_t>(), std::numeric_limits<int32_t>::min(),
                                                                   std::numeric_limits<int32_t>::max()));
        } else {
          LogWarning("Account details: \"exp\" is not a whole number");
        }
      }
      if (auto formation = data.find("selectedFormation"); formation != data.end()) {
        if (formation->is_string()) {
          player->selectedFormation = formation->get<std::string>();
        } else {
          LogWarning("Account details: \"selectedFormation\" is not text");
        }
      }
    }
    PlayerResult result;
    result.player = player;
    finish(std::move(result));
  });
}

void RemoteGameService::SetProfileName(const op::SetProfileName& operation, Finish finish) {
  // Judged here as every back end judges it: the backend's refusal does not tell the two apart.
  if (local::IsBlankText(operation.profileName)) {
    return Later(std::move(finish), Fail<PlayerResult>(Code::EMPTY_PROFILE_NAME));
  }
  if (!local::IsNameText(operation.profileName, local::kMaxProfileNameCharacters)) {
    return Later(std::move(finish), Fail<PlayerResult>(Code::INVALID_PROFILE_NAME));
  }
  const std::string name = operation.profileName;
  client_.ChangeDetails(name, [this, name, finish = std::move(finish)](const platform::backend::PlainAnswer& answer) {
    if (answer.errors.Any()) {
      // Starts from the general code; the two display name errors replace it when the backend
      // names them.
      std::string code = FailureCode("Set profile name", answer.errors);
      if (answer.errors.Is("DISPLAYNAME", "TAKEN")) code = Code::EXISTED_PROFILE_NAME;
      if (answer.errors.Is("DISPLAYNAME", "INVALID")) code = Code::INVALID_PROFILE_NAME;
      // The cached name stays: the backend kept the old one.
      return finish(Fail<PlayerResult>(code.c_str()));
    }
    PlayerResult result;
    // Looked up when the answer arrives, not when the call was made. There may be no current
    // player by then; the result is still a success, with an empty player.
    result.player = Caches().CurrentPlayer();
    if (result.player) result.player->profileName = name;
    finish(std::move(result));
  });
}

// --- purchases ------------------------------------------------------------------

template <class Op>
void RemoteGameService::Purchase(const Op& operation, Finish finish) {
  // One callback serves both stores, since both answer in the same form. It keeps its own copy of
  // the operation for reading the script data. Unlike SendEvent, it does not check for missing
  // members.
  auto done = [this, any = AnyOperation(operation), finish = std::move(finish)](const platform::backend::EventAnswer& answer) {
    if (answer.errors.Any()) return finish(Fail<ItemResult>(FailureCode(Op::kInfo.name, answer.errors).c_str()));
    std::vector<std::string> warnings;
    AnyResult result = wire::ReadScriptData(any, answer.scriptData ? *answer.scriptData : json(), &database_, warnings);
    for (const std::string& warning : warnings) LogWarning(std::string(Op::kInfo.name) + " answer: " + warning);
    finish(std::move(result));
  };
  // The package id stays here: the receipt names the product.
  if constexpr (std::is_same_v<Op, op::OpenIapPackage_iOS>) {
    // The receipt is passed on as it came; nothing in it is examined here, and the same holds for
    // the data and signature of the other store.
    client_.ApplePurchase(operation.receipt, std::move(done));
  } else {
    client_.GooglePurchase(operation.data, operation.signature, std::move(done));
  }
}

}  // namespace qelvar::service::remote
