#pragma once
// The client of the hosted game backend (qelvar-server's HTTP protocol). Every
// call is asynchronous and answers exactly once, through its callback, on the
// thread that calls Step: the main loop steps the client once a frame, so that
// answers arrive in a later frame on the main thread. Transfers run over one
// libcurl multi handle, which keeps connections open between requests.
//
// A failure without an answer (no connection, a time-out) and an answer of
// another status than 200 come back with errors set: the answer's own error
// object, or one the client makes ({"REQUEST":"TRANSPORT",...}) when none came.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace qelvar::platform::backend {

struct BackendSettings {
  std::string url = "http://127.0.0.1:7350";  // scheme, host and port; no path
  // What device sign-in sends: the platform's stored device id, the same every run.
  std::string deviceId;
  // The digest of the client's own content; compared with the one the backend
  // serves at start-up (empty: not compared).
  std::string contentHash;
  int requestTimeoutMs = 15'000;
  int connectTimeoutMs = 5'000;
  // While the backend reads as down, how often its health is asked again.
  int healthRetryMs = 2'000;
  // A kept connection is not reused past this age: the backend closes idle
  // ones after 60 seconds, and a request must not meet a closing socket.
  int maxConnectionAgeSeconds = 50;
  // A 503 answer is retried once when its Retry-After is at most this.
  int maxRetryAfterSeconds = 5;
};

// The errors of an answer; none when the request succeeded.
struct BackendErrors {
  int status = 0;        // the HTTP status; 0 when no answer came
  bool timedOut = false;  // no answer within the request's time
  std::string text;      // the error object's JSON text; empty: no errors
  std::map<std::string, std::string> members;  // its text members ("DETAILS" -> "UNRECOGNISED")

  bool Any() const { return !text.empty(); }
  // No answer came at all (no connection, reset, time-out).
  bool NoAnswer() const { return Any() && status == 0; }
  bool Is(std::string_view member, std::string_view value) const;
};

// Script data, absent when the answer carried none.
using ScriptData = std::shared_ptr<const nlohmann::json>;

struct AuthAnswer {
  std::string userId;
  std::string authToken;
  bool newPlayer = false;
  BackendErrors errors;
};

struct DetailsAnswer {
  std::string displayName;
  ScriptData scriptData;
  BackendErrors errors;
};

// A custom event's answer, and a store purchase's.
struct EventAnswer {
  ScriptData scriptData;
  BackendErrors errors;
};

struct PlainAnswer {
  BackendErrors errors;
};

class BackendClient {
 public:
  template <class A>
  using Callback = std::function<void(const A&)>;

  explicit BackendClient(BackendSettings settings);
  // Drops what is still under way: none of its callbacks runs.
  ~BackendClient();
  BackendClient(const BackendClient&) = delete;
  BackendClient& operator=(const BackendClient&) = delete;

  // --- accounts: authentication and device authentication keep the sign-in
  // they answer with for the following requests; registration does not.
  void Authenticate(const std::string& userName, const std::string& password, Callback<AuthAnswer> done);
  void AuthenticateDevice(Callback<AuthAnswer> done);
  void Register(const std::string& displayName, const std::string& userName, const std::string& password,
                Callback<AuthAnswer> done);
  void AccountDetails(Callback<DetailsAnswer> done);
  void ChangeDetails(const std::string& displayName, Callback<PlainAnswer> done);
  // Ends the sign-in on the backend and here.
  void SignOut(Callback<PlainAnswer> done);

  // --- game events and purchases: each is sent with a fresh idempotency key,
  // and a retry after a failure without an answer reuses it, so that the
  // backend applies the operation once.
  void CustomEvent(const std::string& eventKey, const std::string& target, const nlohmann::json& data,
                   Callback<EventAnswer> done);
  void ApplePurchase(const std::string& receipt, Callback<EventAnswer> done);
  void GooglePurchase(const std::string& signedData, const std::string& signature, Callback<EventAnswer> done);

  // Whether the backend answered its health check and no request has failed
  // to reach it since.
  bool IsAvailable() const;
  // Whether the first health check has finished, either way.
  bool IsAvailabilityKnown() const;
  // The content digest the backend serves; empty until it answered.
  const std::string& ServedContentHash() const;

  // The sign-in the requests carry.
  bool IsSignedIn() const;
  const std::string& UserId() const;
  // Uses a sign-in kept from before (its user id and token).
  void RestoreSession(const std::string& userId, const std::string& authToken);
  void ClearSession();

  // --- the main loop
  // Moves the transfers on without blocking and runs the callbacks of those
  // that finished, on this thread.
  void Step();
  // Blocks until a transfer has news or `maxMs` have passed (for loops that
  // have nothing else to do: headless runs and tests). Run Step after it.
  void Wait(int maxMs);
  // Requests under way or waiting for their retry.
  size_t Pending() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qelvar::platform::backend
