/*
 * Sends the backend's JSON requests over libcurl without blocking and turns what comes back into
 * typed answers. A public call wraps its request in a Transfer and queues it in `waiting`; nothing
 * reaches the network until Step runs. Step moves due transfers to `running`, lets curl work, and
 * either puts a finished one back in `waiting` for its second attempt or runs its callback, where
 * ReadAnswer separates errors from the body. The sign-in callbacks also store the user id and
 * token that later requests use. A health probe goes through the same queue and, with the outcome
 * of ordinary requests, maintains `available`.
 */
#include "platform/backend/backend_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/guid.h"
#include "platform/core/log.h"

namespace qelvar::platform::backend {

using nlohmann::json;

namespace {

// When a failed request goes out a second time.
enum class Retry {
  // One attempt only. The health probe uses this, as ProbeWhenDown already repeats it at its own
  // interval.
  Never,
  // Only when no connection was made: the request cannot have been applied
  // (a registration or a change of name that did arrive would be refused).
  IfNotConnected,
  // After any failure without an answer, and after a short 503.
  Once,
};

// Retry and probe times are kept on the steady clock, so that setting the system's time neither
// delays them nor makes them due early.
int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// curl's global set-up belongs to the whole process, so clients made later, on whatever thread,
// must not run it again.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl takes a return value other than the number of bytes it passed as a write error and ends the
// transfer, so the full size is reported. An answer can arrive in several pieces, hence the
// append.
size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// What came back for one attempt.
struct Outcome {
  CURLcode code = CURLE_OK;
  std::string curlError;
  long status = 0;
  std::string body;
  int retryAfter = -1;  // seconds; -1 without the header
};

// curl calls this once for each header line, line end included. The name is compared in lower case
// because header names ignore case: "Retry-After: 3\r\n" sets retryAfter to 3. Other lines pass
// through without effect.
size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
  const std::string_view line(data, size * count);
  constexpr std::string_view kName = "retry-after:";
  if (line.size() > kName.size()) {
    std::string lower(line.substr(0, kName.size()));
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == kName) {
      int seconds = 0;
      bool digits = false;
      for (char c : line.substr(kName.size())) {
        if (c >= '0' && c <= '9') {
          // The cap keeps a long row of digits from overflowing: the product is never above 86,400
          // * 10 + 9.
          seconds = std::min(seconds * 10 + (c - '0'), 86'400);
          digits = true;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
          digits = false;  // an HTTP date: not honoured
          break;
        }
      }
      // Without a usable number retryAfter stays -1, which ShouldRetry treats like a missing
      // header.
      if (digits) static_cast<Outcome*>(user)->retryAfter = seconds;
    }
  }
  return size * count;
}

}  // namespace

// Only text members of the error object can match, since ReadAnswer copies no others into
// `members`. The key becomes a std::string because this map's lookup does not take a string_view.
bool BackendErrors::Is(std::string_view member, std::string_view value) const {
  auto it = members.find(std::string(member));
  return it != members.end() && it->second == value;
}

// One request through all its attempts. While `easy` is set, curl holds raw pointers to `body`,
// `errorBuffer` and `outcome`, so the object must stay at its address; the lists therefore move
// the unique_ptr and never the Transfer itself.
struct Transfer {
  std::string method;
  std::string path;
  std::string body;
  bool authenticated = false;
  std::string idempotencyKey;
  Retry retry = Retry::Never;
  bool internal = false;  // the client's own health check
  std::function<void(const Outcome&)> done;
  int attempts = 0;
  // 0 means due at once; ShouldRetry sets a later time when a 503 asks for a pause.
  int64_t notBefore = 0;  // steady milliseconds
  // An answer made without a request (no sign-in, a body that cannot be sent).
  std::optional<Outcome> local;

  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Outcome outcome;
};

struct BackendClient::Impl {
  explicit Impl(BackendSettings s) : settings(std::move(s)) {
    InitCurlOnce();
    multi = curl_multi_init();
  }
  ~Impl() {
    // Each easy handle has to leave the multi handle before that is cleaned up. Transfers in
    // `waiting` own no curl handle and need no release.
    for (auto& t : running) Release(*t);
    curl_multi_cleanup(multi);
  }

  BackendSettings settings;
  CURLM* multi = nullptr;
  std::string userId;
  std::string token;
  bool available = false;
  // Set by the first good health answer and never cleared, so the content digests are compared
  // once per client.
  bool contentChecked = false;
  bool healthAnswered = false;
  std::string servedHash;
  bool probing = false;
  // Starts at 0 so that the first probe is due immediately.
  int64_t nextProbe = 0;
  std::deque<std::unique_ptr<Transfer>> waiting;
  std::vector<std::unique_ptr<Transfer>> running;

  void Queue(std::unique_ptr<Transfer> t) {
    if (t->authenticated && token.empty()) {
      // No sign-in: answered here as the backend would, without a round trip.
      Outcome none;
      none.status = 401;
      none.body = R"({"error":{"AUTH":"INVALID"}})";
      t->local = none;
    }
    waiting.push_back(std::move(t));
  }

  // Begins one attempt with a new easy handle. Adding it to the multi handle only registers it;
  // the curl_multi_perform call later in the same Step begins the traffic.
  void Start(Transfer& t) {
    ++t.attempts;
    // Clears what an earlier attempt left, so that a retry cannot report the old status, body or
    // Retry-After.
    t.outcome = Outcome{};
    t.errorBuffer[0] = '\0';
    t.easy = curl_easy_init();
    const std::string url = settings.url + t.path;
    curl_easy_setopt(t.easy, CURLOPT_URL, url.c_str());
    // Keeps curl from using signals for its time-outs, which is unsuitable in a program with
    // several threads.
    curl_easy_setopt(t.easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(t.easy, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.requestTimeoutMs));
    curl_easy_setopt(t.easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeoutMs));
    curl_easy_setopt(t.easy, CURLOPT_MAXAGE_CONN, static_cast<long>(settings.maxConnectionAgeSeconds));
    curl_easy_setopt(t.easy, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, &t.outcome.body);
    curl_easy_setopt(t.easy, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(t.easy, CURLOPT_HEADERDATA, &t.outcome);
    curl_easy_setopt(t.easy, CURLOPT_PRIVATE, &t);
    if (t.method == "POST") {
      curl_easy_setopt(t.easy, CURLOPT_POST, 1L);
      // curl keeps this pointer and does not copy the data, so `body` must not change until
      // Release. The size is passed separately, so curl need not look for a terminating zero.
      curl_easy_setopt(t.easy, CURLOPT_POSTFIELDS, t.body.data());
      curl_easy_setopt(t.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
      t.headers = curl_slist_append(t.headers, "Content-Type: application/json");
    }
    t.headers = curl_slist_append(t.headers, "Accept: application/json");
    t.headers = curl_slist_append(t.headers, "Expect:");  // no 100-continue round trip
    if (t.authenticated) t.headers = curl_slist_append(t.headers, ("Authorization: Bearer " + token).c_str());
    // The key belongs to the Transfer and not to the attempt: a retry builds its headers anew but
    // sends the same key.
    if (!t.idempotencyKey.empty()) {
      t.headers = curl_slist_append(t.headers, ("Idempotency-Key: " + t.idempotencyKey).c_str());
    }
    // curl refers to this list without copying it; Release frees it only after the easy handle is
    // gone.
    curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, t.headers);
    curl_multi_add_handle(multi, t.easy);
  }

  // The order matters: out of the multi handle, then the easy handle, then the headers it refers
  // to. Clearing the pointers makes a second call do nothing and lets Start use the Transfer
  // again.
  void Release(Transfer& t) {
    if (!t.easy) return;
    curl_multi_remove_handle(multi, t.easy);
    curl_easy_cleanup(t.easy);
    curl_slist_free_all(t.headers);
    t.easy = nullptr;
    t.headers = nullptr;
  }

  // Decides on a second attempt and, for a 503, also sets when it is due. Start has already
  // counted the attempt, so a count of 2 means the one retry is used up.
  bool ShouldRetry(Transfer& t, const Outcome& o) const {
    if (t.attempts >= 2 || t.retry == Retry::Never) return false;
    if (o.code != CURLE_OK) {
      if (t.retry == Retry::Once) return true;
      // With these two codes no connection existed, so nothing was sent. A time-out is left out,
      // because the request may have arrived.
      return o.code == CURLE_COULDNT_CONNECT || o.code == CURLE_COULDNT_RESOLVE_HOST;
    }
    // With a limit of 5, "Retry-After: 3" sends the request again 3,000 ms from now, while 6 or a
    // missing header (-1) hands the 503 to the callback.
    if (t.retry == Retry::Once && o.status == 503 && o.retryAfter >= 0 &&
        o.retryAfter <= settings.maxRetryAfterSeconds) {
      t.notBefore = SteadyMilliseconds() + int64_t{o.retryAfter} * 1000;
      return true;
    }
    return false;
  }

  void StartDue() {
    const int64_t now = SteadyMilliseconds();
    for (auto it = waiting.begin(); it != waiting.end();) {
      // Passes over transfers that already have a local answer and those still serving their
      // pause; they keep their place in the queue.
      if ((*it)->local || (*it)->notBefore > now) {
        ++it;
        continue;
      }
      Start(**it);
      running.push_back(std::move(*it));
      it = waiting.erase(it);
    }
  }

  std::unique_ptr<Transfer> TakeRunning(CURL* easy) {
    for (auto it = running.begin(); it != running.end(); ++it) {
      if ((*it)->easy == easy) {
        std::unique_ptr<Transfer> t = std::move(*it);
        running.erase(it);
        return t;
      }
    }
    return nullptr;
  }

  // One round: collect local answers, start what is due, let curl work, sort the finished
  // transfers, then run callbacks. Callbacks come after the loops because they may queue requests,
  // which would invalidate iterators into `waiting`.
  void Step() {
    std::vector<std::pair<std::unique_ptr<Transfer>, Outcome>> finished;
    // Answers made here come out in this step: a later frame than their call.
    for (auto it = waiting.begin(); it != waiting.end();) {
      if (!(*it)->local) {
        ++it;
        continue;
      }
      Outcome o = *(*it)->local;
      finished.emplace_back(std::move(*it), std::move(o));
      it = waiting.erase(it);
    }
    StartDue();
    int active = 0;
    curl_multi_perform(multi, &active);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      std::unique_ptr<Transfer> t = TakeRunning(message->easy_handle);
      if (!t) continue;
      Outcome o = std::move(t->outcome);
      // The message is valid only until its handle leaves the multi handle, so the result is
      // copied before Release. The error text and the response code must be read before it too.
      o.code = message->data.result;
      if (o.code != CURLE_OK) {
        o.curlError = t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(o.code);
      } else {
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &o.status);
      }
      Release(*t);
      // Runs before the retry decision, so a first failed connection marks the backend down even
      // if a second attempt follows.
      Observe(o);
      if (ShouldRetry(*t, o)) {
        core::LogWarning("Backend: " + t->path + " is sent again after " +
                         (o.code != CURLE_OK ? o.curlError : "status " + std::to_string(o.status)));
        // The callback stays unused inside the Transfer, so the caller hears only of the last
        // attempt. StartDue has already run, so the retry starts in a later step at the earliest.
        waiting.push_back(std::move(t));
        continue;
      }
      finished.emplace_back(std::move(t), std::move(o));
    }
    // Callbacks may send new requests; they start in the next step.
    for (auto& [t, o] : finished) t->done(o);
    // Comes last so that it sees the state left by this step's answers, including a probe that has
    // just finished.
    ProbeWhenDown();
  }

  // Any answer shows the backend reachable; a failure to reach it shows it down
  // (a time-out on a working connection does not).
  void Observe(const Outcome& o) {
    // The status is not looked at: even a 500 proves that a server answered.
    if (o.code == CURLE_OK) {
      available = true;
    } else if (o.code != CURLE_OPERATION_TIMEDOUT) {
      // Logged only on the change from up to down, not for every failure while it stays down.
      if (available) core::LogWarning("Backend: " + settings.url + " is out of reach: " + o.curlError);
      available = false;
    }
  }

  // Queues a health check while the backend is down or its content has not been compared.
  // `probing` allows one at a time and `nextProbe` spaces them out; once both conditions are met,
  // no probe goes out until Observe sees a failure.
  void ProbeWhenDown() {
    if (probing || (available && contentChecked)) return;
    const int64_t now = SteadyMilliseconds();
    if (now < nextProbe) return;
    probing = true;
    auto t = std::make_unique<Transfer>();
    t->method = "GET";
    t->path = "/v1/health";
    t->internal = true;
    // Capturing `this` is sound because the Transfer is owned by this Impl and is destroyed with
    // it.
    t->done = [this](const Outcome& o) {
      probing = false;
      healthAnswered = true;
      // With exceptions off, text that is not JSON gives a discarded value, which fails the
      // is_object test below.
      json body = json::parse(o.body, nullptr, false);
      if (o.code != CURLE_OK || o.status != 200 || !body.is_object()) {
        // Stricter than Observe: a time-out, another status or a body that is no object also
        // counts as down here. With healthRetryMs at 2,000 the next probe is due two seconds
        // later.
        available = false;
        nextProbe = SteadyMilliseconds() + settings.healthRetryMs;
        return;
      }
      available = true;
      if (auto content = body.find("content"); content != body.end() && content->is_string()) {
        servedHash = content->get<std::string>();
      }
      if (!contentChecked && !settings.contentHash.empty() && servedHash != settings.contentHash) {
        core::LogWarning("Backend: the server's content differs from this client's (" + servedHash +
                         " there, " + settings.contentHash +
                         " here): previews may show what the server does not grant");
      }
      contentChecked = true;
    };
    Queue(std::move(t));
  }

  // Leaves out health probes, so that a loop waiting for 0 is not kept going by the client's own
  // checks.
  size_t Pending() const {
    size_t n = 0;
    for (const auto& t : waiting) n += t->internal ? 0 : 1;
    for (const auto& t : running) n += t->internal ? 0 : 1;
    return n;
  }

  // A POST of a JSON body. A body that cannot be written as JSON (text that is
  // not UTF-8) is refused without a round trip, as the backend would refuse it.
  void Post(const std::string& path, const json& body, bool authenticated, Retry retry, bool idempotent,
            std::function<void(const Outcome&)> done) {
    auto t = std::make_unique<Transfer>();
    t->method = "POST";
    t->path = path;
    t->authenticated = authenticated;
    t->retry = retry;
    // Made once per call, so two calls with equal contents are still two operations to the
    // backend.
    if (idempotent) t->idempotencyKey = core::NewGuid();
    t->done = std::move(done);
    try {
      // dump throws on text that is not UTF-8.
      t->body = body.dump();
    } catch (const json::exception&) {
      // `code` stays CURLE_OK, so ReadAnswer handles this like a 400 from the server. If the call
      // also needs a sign-in and there is none, Queue replaces it with the 401.
      Outcome refused;
      refused.status = 400;
      refused.body = R"({"error":{"REQUEST":"MALFORMED"}})";
      t->local = refused;
    }
    Queue(std::move(t));
  }
};

namespace {

// The errors and the body of an answer: a failure without an answer, another
// status than 200, or a body that is not a JSON object are errors.
json ReadAnswer(const Outcome& o, BackendErrors& errors) {
  // Stays null on success; the test after the branches relies on that.
  json error;
  json body;
  if (o.code != CURLE_OK) {
    errors.timedOut = o.code == CURLE_OPERATION_TIMEDOUT;
    error = {{"REQUEST", errors.timedOut ? "TIMEOUT" : "TRANSPORT"}, {"detail", o.curlError}};
  } else {
    errors.status = static_cast<int>(o.status);
    body = json::parse(o.body, nullptr, false);
    if (o.status != 200) {
      auto it = body.is_object() ? body.find("error") : body.end();
      // A 401 with {"error":{"AUTH":"INVALID"}} yields that inner object. A 502 with an HTML page
      // yields {"REQUEST":"STATUS","status":502}, of which only REQUEST reaches `members`, as the
      // number is not text.
      error = it != body.end() && it->is_object() ? *it : json{{"REQUEST", "STATUS"}, {"status", o.status}};
    } else if (!body.is_object()) {
      error = {{"REQUEST", "MALFORMED_ANSWER"}};
    }
  }
  if (error.is_null()) {
    // Success also reads as status 0, which is why NoAnswer tests Any() as well.
    errors.status = 0;
    return body;
  }
  // An object prints as at least "{}", so `text` is never empty for an error and Any() can depend
  // on it. Replacing bad bytes keeps dump from throwing on curl's error text.
  errors.text = error.dump(-1, ' ', false, json::error_handler_t::replace);
  for (const auto& [name, value] : error.items()) {
    if (value.is_string()) errors.members[name] = value.get<std::string>();
  }
  // Gives callers an empty object to search, so their answer fields simply keep empty values.
  return json::object();
}

std::string TextMember(const json& body, const char* name) {
  auto it = body.find(name);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A missing member and a JSON null both give a null pointer. Otherwise the value is copied, so it
// outlives the parsed body.
ScriptData ScriptDataOf(const json& body) {
  auto it = body.find("scriptData");
  if (it == body.end() || it->is_null()) return nullptr;
  return std::make_shared<const json>(*it);
}

}  // namespace

// Queues the first health check; it is sent by the first Step.
BackendClient::BackendClient(BackendSettings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {
  impl_->ProbeWhenDown();
}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
BackendClient::~BackendClient() = default;

void BackendClient::Authenticate(const std::string& userName, const std::string& password,
                                 Callback<AuthAnswer> done) {
  impl_->Post("/v1/auth/login", {{"userName", userName}, {"password", password}}, false, Retry::Once, false,
              [this, done = std::move(done)](const Outcome& o) {
                AuthAnswer answer;
                json body = ReadAnswer(o, answer.errors);
                answer.userId = TextMember(body, "userId");
                answer.authToken = TextMember(body, "authToken");
                // Stored before `done` runs, so the callback can already send requests that need
                // the sign-in. A failed attempt leaves an earlier sign-in in place.
                if (!answer.errors.Any()) RestoreSession(answer.userId, answer.authToken);
                done(answer);
              });
}

void BackendClient::AuthenticateDevice(Callback<AuthAnswer> done) {
  impl_->Post("/v1/auth/device", {{"deviceId", impl_->settings.deviceId}}, false, Retry::Once, false,
              [this, done = std::move(done)](const Outcome& o) {
                AuthAnswer answer;
                json body = ReadAnswer(o, answer.errors);
                answer.userId = TextMember(body, "userId");
                answer.authToken = TextMember(body, "authToken");
                // `newPlayer` stays false unless the answer holds a real boolean.
                if (auto it = body.find("newPlayer"); it != body.end() && it->is_boolean()) {
                  answer.newPlayer = it->get<bool>();
                }
                if (!answer.errors.Any()) RestoreSession(answer.userId, answer.authToken);
                done(answer);
              });
}

// Retried only if no connection was made. After a time-out the caller gets the error and cannot
// tell from it whether the account exists.
void BackendClient::Register(const std::string& displayName, const std::string& userName,
                             const std::string& password, Callback<AuthAnswer> done) {
  impl_->Post("/v1/auth/register", {{"displayName", displayName}, {"userName", userName}, {"password", password}},
              false, Retry::IfNotConnected, false, [done = std::move(done)](const Outcome& o) {
                AuthAnswer answer;
                json body = ReadAnswer(o, answer.errors);
                answer.userId = TextMember(body, "userId");
                answer.authToken = TextMember(body, "authToken");
                done(answer);
              });
}

void BackendClient::AccountDetails(Callback<DetailsAnswer> done) {
  // An explicit empty object, since a default json value would be sent as "null".
  impl_->Post("/v1/account/details", json::object(), true, Retry::Once, false,
              [done = std::move(done)](const Outcome& o) {
                DetailsAnswer answer;
                json body = ReadAnswer(o, answer.errors);
                answer.displayName = TextMember(body, "displayName");
                answer.scriptData = ScriptDataOf(body);
                done(answer);
              });
}

void BackendClient::ChangeDetails(const std::string& displayName, Callback<PlainAnswer> done) {
  impl_->Post("/v1/account/change", {{"displayName", displayName}}, true, Retry::IfNotConnected, false,
              [done = std::move(done)](const Outcome& o) {
                PlainAnswer answer;
                ReadAnswer(o, answer.errors);
                done(answer);
              });
}

void BackendClient::SignOut(Callback<PlainAnswer> done) {
  impl_->Post("/v1/auth/logout", json::object(), true, Retry::Once, false,
              [done = std::move(done)](const Outcome& o) {
                PlainAnswer answer;
                ReadAnswer(o, answer.errors);
                // An empty callback is accepted here; the other calls invoke theirs unchecked and
                // need a real one.
                if (done) done(answer);
              });
  ClearSession();
}

void BackendClient::CustomEvent(const std::string& eventKey, const std::string& target, const json& data,
                                Callback<EventAnswer> done) {
  // An id that is not UTF-8 names nothing the backend keeps: it goes out
  // replaced, and the backend finds nothing by it.
  json body = {{"eventKey", eventKey}, {"TARGET", target},
               {"DATA", json::parse(data.dump(-1, ' ', false, json::error_handler_t::replace))}};
  // `data` is valid UTF-8 by now, but a bad `eventKey` or `target` still makes Post answer with a
  // 400.
  impl_->Post("/v1/event", body, true, Retry::Once, true, [done = std::move(done)](const Outcome& o) {
    EventAnswer answer;
    json parsed = ReadAnswer(o, answer.errors);
    answer.scriptData = ScriptDataOf(parsed);
    done(answer);
  });
}

void BackendClient::ApplePurchase(const std::string& receipt, Callback<EventAnswer> done) {
  // Retry::Once may repeat a request that did arrive, so it is paired with an idempotency key.
  impl_->Post("/v1/purchase/apple", {{"receipt", receipt}}, true, Retry::Once, true,
              [done = std::move(done)](const Outcome& o) {
                EventAnswer answer;
                json body = ReadAnswer(o, answer.errors);
                answer.scriptData = ScriptDataOf(body);
                done(answer);
              });
}

void BackendClient::GooglePurchase(const std::string& signedData, const std::string& signature,
                                   Callback<EventAnswer> done) {
  impl_->Post("/v1/purchase/google", {{"signedData", signedData}, {"signature", signature}}, true, Retry::Once,
              true, [done = std::move(done)](const Outcome& o) {
                EventAnswer answer;
                json body = ReadAnswer(o, answer.errors);
                answer.scriptData = ScriptDataOf(body);
                done(answer);
              });
}

bool BackendClient::IsAvailable() const { return impl_->available; }
// An answer to an ordinary request settles the question too, even before the first probe is done.
bool BackendClient::IsAvailabilityKnown() const { return impl_->healthAnswered || impl_->available; }
const std::string& BackendClient::ServedContentHash() const { return impl_->servedHash; }
bool BackendClient::IsSignedIn() const { return !impl_->token.empty(); }
const std::string& BackendClient::UserId() const { return impl_->userId; }

void BackendClient::RestoreSession(const std::string& userId, const std::string& authToken) {
  // The token goes into a header line: one with control characters is no token.
  const bool printable = std::all_of(authToken.begin(), authToken.end(),
                                     [](unsigned char c) { return c >= 0x20 && c != 0x7f; });
  // The user id is kept even when the token is refused; IsSignedIn therefore goes by the token
  // alone.
  impl_->userId = userId;
  impl_->token = printable ? authToken : std::string();
}

void BackendClient::ClearSession() { RestoreSession({}, {}); }

void BackendClient::Step() { impl_->Step(); }

// Sleeps no longer than the next queued transfer allows: with maxMs 100 and a retry due in 40 ms
// it waits at most 40. A new request or a local answer makes the wait 0, so it returns at once for
// Step to handle it.
void BackendClient::Wait(int maxMs) {
  const int64_t now = SteadyMilliseconds();
  int64_t wait = maxMs;
  for (const auto& t : impl_->waiting) {
    wait = std::min<int64_t>(wait, t->local ? 0 : std::max<int64_t>(0, t->notBefore - now));
  }
  if (wait <= 0) return;
  // Unlike curl_multi_wait, this also sleeps when curl has no sockets to watch, so a calling loop
  // does not spin.
  curl_multi_poll(impl_->multi, nullptr, 0, static_cast<int>(wait), nullptr);
}

size_t BackendClient::Pending() const { return impl_->Pending(); }

}  // namespace qelvar::platform::backend
