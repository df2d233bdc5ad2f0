/*
 * Serves the game's HTTP interface: sign-in, account, game event, purchase, health and metrics
 * requests, over a record store and the game rules. A request becomes a shared Exchange that Route
 * sends to an endpoint, and Finish seals, logs and answers it. Requests with a bearer token also
 * pass through the player's queue and must end in FinishInOrder, which frees that queue. Writes
 * run in store transactions with the rules of the writer's slot; reads use the rules of the
 * request's thread. Stop waits for open requests before it stops the store and then the HTTP
 * server.
 */
#include "server/game_server.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_set>

#include "data/tools/content_export.h"
#include "data/game_database.h"
#include "platform/core/clock.h"
#include "platform/core/guid.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/docdb/text_normalize.h"
#include "server/player_sequencer.h"
#include "server/server_metrics.h"
#include "server/server_records.h"
#include "server/server_store.h"
#include "server/worker_pool.h"
#include "service/game_service_error_code.h"
#include "service/local/game_rules.h"
#include "service/local/rules_text.h"
#include "service/local/storage_transaction.h"
#include "service/operations.h"
#include "service/wire/event_codec.h"

namespace qelvar::server {

using nlohmann::json;
using platform::core::LogError;
using platform::core::LogWarning;
using service::AnyOperation;
using service::AnyResult;
using service::Caller;
using service::local::GameRules;
using service::local::LoginTokenDigest;
using service::local::Query;
using service::local::RecordTransaction;
using service::local::StorageTransaction;
namespace Code = service::GameServiceErrorCode;

namespace {

// The same limits as the rules of every back end.
using service::local::IsBlankText;
using service::local::IsNameText;
constexpr size_t kMaxUserName = service::local::kMaxUsernameCharacters;
constexpr size_t kMaxPassword = service::local::kMaxPasswordBytes;
constexpr size_t kMaxDisplayName = service::local::kMaxProfileNameCharacters;
constexpr size_t kMaxDeviceId = service::local::kMaxDeviceIdBytes;
// Seconds, as sent in the Retry-After header of a 503.
constexpr int kRetryAfterUnavailable = 5;

// The nested braces make an object inside an object: Error("AUTH", "INVALID") gives
// {"error":{"AUTH":"INVALID"}}.
json Error(const char* member, const char* value) { return json{{"error", {{member, value}}}}; }

HttpResponse Answer(int status, const json& body) { return {status, body.dump(), "application/json", {}}; }

HttpResponse Malformed() { return Answer(400, Error("REQUEST", "MALFORMED")); }
HttpResponse Unauthorized() { return Answer(401, Error("AUTH", "INVALID")); }
HttpResponse NotFound() { return Answer(404, Error("REQUEST", "NOT_FOUND")); }
HttpResponse Internal() { return Answer(500, Error("REQUEST", "INTERNAL")); }
HttpResponse Unavailable() {
  HttpResponse r = Answer(503, Error("REQUEST", "UNAVAILABLE"));
  r.headers.emplace_back("Retry-After", std::to_string(kRetryAfterUnavailable));
  return r;
}
// The body can be replaced because a locked account is also answered with 429, but under its own
// error member; see Login.
HttpResponse Limited(int seconds, json body = Error("REQUEST", "RATE_LIMITED")) {
  HttpResponse r = Answer(429, body);
  r.headers.emplace_back("Retry-After", std::to_string(seconds));
  return r;
}

// A JSON object body; an empty body is the empty object.
std::optional<json> ObjectBody(const std::string& body) {
  if (body.find_first_not_of(" \t\r\n") == std::string::npos) return json::object();
  // The false argument turns parse exceptions off, so bad text comes back as a discarded value and
  // ends as a 400 rather than in the caller's catch block. Valid JSON that is not an object, such
  // as a list, is refused in the same way.
  json parsed = json::parse(body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

// The text members an account request needs; none when one is missing or not text.
bool TextMembers(const json& body, std::initializer_list<std::pair<const char*, std::string*>> members) {
  // Members are filled in order, so after a false return some of the outputs may already be set;
  // callers must drop them all.
  for (const auto& [name, out] : members) {
    auto it = body.find(name);
    if (it == body.end() || !it->is_string()) return false;
    *out = it->get<std::string>();
  }
  return true;
}

// 32 random bytes from libsodium written as 64 hex digits, plus the closing zero that
// sodium_bin2hex adds. IsHexToken expects exactly this length, so the two must change together.
std::string NewToken() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

bool IsHexToken(std::string_view token) {
  if (token.size() != 64) return false;
  for (char c : token) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Accepts 1 to 64 letters, digits, hyphens or underscores. An empty key is refused here, which
// lets the rest of the code use an empty string to mean that no key was sent.
bool IsIdempotencyKey(std::string_view key) {
  if (key.empty() || key.size() > 64) return false;
  for (char c : key) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  }
  return true;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos) return {};
  // With " ab " the first kept index is 1 and the last is 2, so the length is 2 - 1 + 1 = 2. The
  // last search must find something, because the first one did.
  return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

// Reads the system clock, not the clock given to the server, so log times stay real even when the
// rules run on another clock.
std::string UtcNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Only the part below a second is kept: 1700000000123 ms since the epoch gives 123, printed as
  // ".123".
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms));
  return text;
}

template <class Op>
constexpr service::Access AccessOf() {
  return Op::kInfo.access;
}

// The fixed set of path labels.
const std::unordered_set<std::string>& KnownPaths() {
  static const std::unordered_set<std::string> paths = {
      "/v1/auth/register", "/v1/auth/login",      "/v1/auth/device",     "/v1/auth/logout",
      "/v1/account/details", "/v1/account/change", "/v1/event",          "/v1/purchase/apple",
      "/v1/purchase/google", "/v1/health",         "/metrics"};
  return paths;
}

const std::unordered_set<std::string>& KnownTargets() {
  // Built once on first use; the language makes that initialisation safe when several threads
  // arrive together, and the set is only read afterwards.
  static const std::unordered_set<std::string> targets = [] {
    std::unordered_set<std::string> all;
    service::ForEachOperationType([&](auto blank) {
      using Op = decltype(blank);
      // Only operations that can be sent as events count, so a metrics label can never come from
      // arbitrary client text.
      if (Op::kInfo.event) all.insert(Op::kInfo.target);
    });
    return all;
  }();
  return targets;
}

// The request log: one JSON object a line, written whole under a lock.
class RequestLog {
 public:
  explicit RequestLog(const std::string& where) {
    // "-" logs to standard output, an empty name logs nothing, and any other name is a file opened
    // for appending. A file that cannot be opened is reported, and the server runs on without a
    // request log.
    if (where == "-") {
      out_ = stdout;
    } else if (!where.empty()) {
      out_ = std::fopen(where.c_str(), "a");
      // Marks a file opened here, so that the destructor closes it but leaves standard output
      // open.
      owned_ = out_ != nullptr;
      if (!out_) LogError("Request log cannot be opened: " + where);
    }
  }
  ~RequestLog() {
    if (owned_) std::fclose(out_);
  }
  void Write(const json& line) {
    if (!out_) return;
    // The text is built before the lock is taken, so threads wait for each other only while the
    // line is written and flushed.
    const std::string text = line.dump() + "\n";
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
  }

 private:
  std::FILE* out_ = nullptr;
  bool owned_ = false;
  std::mutex mutex_;
};

}  // namespace

// --- the server ---------------------------------------------------------------

struct GameServer::Impl final : HttpHandler {
  // The state of one request from Begin to Finish. It is held by shared pointer because the
  // handlers pass it on to hasher, writer and HTTP threads, and the last of them to finish
  // releases it.
  struct Exchange {
    HttpRequest request;
    Respond respond;
    std::string requestId;
    std::chrono::steady_clock::time_point started;
    // One of KnownPaths or "other", which keeps the number of metrics labels fixed whatever paths
    // clients ask for.
    std::string pathLabel;
    std::string target = "none";
    // Empty until the player is known. Authenticated sets it from the session; the sign-in
    // endpoints set it once an account is found or made, so that the log line names the player.
    std::string playerId;
    std::string sessionDigest;  // of the bearer token, once checked
  };
  using ExchangePtr = std::shared_ptr<Exchange>;

  // The rules and random source of one thread.
  struct ThreadRules {
    // Declared before the rules because members are built in this order and the rules are
    // constructed with this source.
    platform::core::RandomSource random;
    GameRules rules;
    ThreadRules(const data::GameDatabase& db, const platform::core::Clock& clock,
                service::local::GameRulesSettings settings, std::optional<uint64_t> seed)
        : random(seed ? platform::core::RandomSource(*seed) : platform::core::RandomSource()),
          rules(db, clock, random, settings) {}
  };

  // Must stay the first member: the receipt verifier, HTTP server, limiters and request log below
  // are all initialised from it.
  GameServerSettings settings;
  const data::GameDatabase& database;
  std::unique_ptr<ServerStore> store;
  // Used only when the caller passes no clock; the reference below then points to it.
  platform::core::SystemClock systemClock;
  const platform::core::Clock& clock;
  ReceiptVerifier receipts;
  HttpServer http;
  ServerMetrics metrics;
  RateLimiter playerLimiter;
  RateLimiter signInLimiter;
  PlayerSequencer sequencer;
  RequestLog requestLog;
  // Password hashing and checking are slow on purpose, so they run here and leave the HTTP threads
  // free for other requests.
  std::unique_ptr<WorkerPool> hashers;
  // Indexed by the HTTP thread number of a request. A thread uses only its own entry, so the rules
  // and their random source need no lock.
  std::vector<std::unique_ptr<ThreadRules>> readerRules;
  std::vector<std::unique_ptr<ThreadRules>> writerRules;  // one per writer of the store, inside write bodies
  std::string contentHash;
  std::string dummyHash;  // verified for unknown users, so that they take as long as a wrong password
  std::atomic<uint64_t> requestCounter{0};
  std::string requestPrefix;

  // Set by Stop. Handle counts a request before it looks at this flag, so a request is either
  // waited for by Stop or answered with 503.
  std::atomic<bool> stopping{false};
  std::mutex flightMutex;
  std::condition_variable flightDone;
  // Requests begun with a responder and not yet finished; guarded by flightMutex. Stop waits for
  // it to reach zero.
  int inFlight = 0;

  std::mutex maintenanceMutex;
  std::condition_variable maintenanceWake;
  bool maintenanceStop = false;
  std::thread maintenance;
  // True from a successful Start until Stop; makes Stop do nothing before a start or on a second
  // call.
  bool started = false;

  Impl(GameServerSettings s, const data::GameDatabase& db, std::unique_ptr<ServerStore> st,
       const platform::core::Clock* c)
      : settings(std::move(s)),
        database(db),
        store(std::move(st)),
        clock(c ? *c : systemClock),
        receipts(settings.receipts),
        http(settings.http, *this),
        playerLimiter(settings.playerLimit),
        signInLimiter(settings.signInLimit),
        requestLog(settings.requestLog) {
    service::local::GameRulesSettings rulesSettings{.passwordHash = settings.passwordHash,
                                                    .social = true,
                                                    .recentHelpers = settings.recentHelpers};
    // Writer n draws from the seed plus n, so that one writer draws as a local
    // back end given the same seed does.
    auto seed = [&](int n) -> std::optional<uint64_t> {
      if (!settings.rulesSeed) return std::nullopt;
      return *settings.rulesSeed + static_cast<uint64_t>(n);
    };
    // At least one set of rules is made even if the store reports no writers. RulesOf indexes this
    // list by slot without a check, so it must cover every slot the store hands out.
    const int writers = std::max(1, store->Writers());
    for (int i = 0; i < writers; ++i) {
      writerRules.push_back(std::make_unique<ThreadRules>(database, clock, rulesSettings, seed(i)));
    }
    for (int i = 0; i < std::max(1, settings.http.threads); ++i) {
      // Reader seeds follow the writer seeds, so no two threads draw the same numbers: with seed
      // 10 and two writers, the writers get 10 and 11 and the readers start at 12.
      readerRules.push_back(std::make_unique<ThreadRules>(database, clock, rulesSettings, seed(writers + i)));
    }
    hashers = std::make_unique<WorkerPool>(settings.hashThreads > 0 ? settings.hashThreads
                                                                    : std::max(1, settings.http.threads));
    const std::string exported = data::ExportContent(database);
    unsigned char digest[crypto_generichash_BYTES];
    // Digests the exported content without a key, so equal content gives an equal hash on every
    // server. Health reports it, which shows whether two servers run the same data.
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(exported.data()),
                       exported.size(), nullptr, 0);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    contentHash = hex;
    // Made with the same cost settings as real password hashes; otherwise checking it would take a
    // different time from checking a real one.
    dummyHash = service::local::HashPassword(NewToken(), settings.passwordHash);
    // Eight random hex digits for this run. Joined to a counter that starts again with each
    // server, they keep request ids apart across restarts.
    requestPrefix = NewToken().substr(0, 8);
    store->SetCommitObserver([this](size_t batch) { metrics.Commit(batch); });
  }

  int64_t Now() const { return clock.NowMilliseconds(); }

  // The rules of the writer that runs a write body.
  GameRules& RulesOf(const ServerTransaction& records) {
    return writerRules[static_cast<size_t>(records.Slot())]->rules;
  }

  // --- HttpHandler ------------------------------------------------------------

  void ConnectionsChanged(int open) override { metrics.Connections(open); }

  HttpResponse Refused(HttpRefusal refusal, const HttpRequest& partial) override {
    // The null responder keeps this exchange out of inFlight, since the answer is returned to the
    // caller directly. That is also why it goes through Seal and not Finish, which would call the
    // responder and lower the count.
    auto x = Begin(HttpRequest(partial), nullptr);
    HttpResponse response = refusal == HttpRefusal::TooLarge ? Answer(413, Error("REQUEST", "TOO_LARGE")) : Malformed();
    return Seal(*x, std::move(response));
  }

  void Handle(HttpRequest request, Respond respond) override {
    auto x = Begin(std::move(request), std::move(respond));
    // Tested after Begin has counted the request. In the other order, Stop could see a count of
    // zero while a request that had just passed the test was still on its way to the store.
    if (stopping.load()) return Finish(x, Unavailable());
    try {
      Route(x);
    } catch (const std::exception& e) {
      LogError("Request " + x->requestId + " failed: " + e.what());
      Finish(x, Internal());
    }
  }

  ExchangePtr Begin(HttpRequest request, Respond respond) {
    auto x = std::make_shared<Exchange>();
    x->request = std::move(request);
    x->respond = std::move(respond);
    x->started = std::chrono::steady_clock::now();
    x->requestId = requestPrefix + "-" + std::to_string(++requestCounter);
    x->pathLabel = KnownPaths().count(x->request.path) ? x->request.path : "other";
    // Counted here and released in Finish, so an exchange with a responder must reach Finish
    // exactly once. If one never did, Stop would wait forever.
    if (x->respond) {
      std::lock_guard lock(flightMutex);
      ++inFlight;
    }
    return x;
  }

  // The request id, the log line and the metrics of an answer.
  HttpResponse Seal(const Exchange& x, HttpResponse response) {
    response.headers.emplace_back("X-Request-Id", x.requestId);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - x.started).count();
    metrics.Request(x.pathLabel, x.target, response.status, seconds);
    json line = {{"time", UtcNow()},
                 {"requestId", x.requestId},
                 {"method", x.request.method},
                 {"path", x.pathLabel == "other" ? std::string("other") : x.request.path},
                 {"status", response.status},
                 {"playerId", x.playerId},
                 {"durationMs", std::round(seconds * 1e6) / 1e3},
                 {"address", x.request.remoteAddress}};
    if (x.target != "none") line["target"] = x.target;
    requestLog.Write(line);
    return response;
  }

  void Finish(const ExchangePtr& x, HttpResponse response) {
    // The answer is handed over before the count goes down, so when Stop sees zero no answer is
    // still waiting to be handed to the HTTP server.
    x->respond(Seal(*x, std::move(response)));
    std::lock_guard lock(flightMutex);
    if (--inFlight == 0) flightDone.notify_all();
  }

  // --- routing ----------------------------------------------------------------

  void Route(const ExchangePtr& x) {
    // An unknown path and a known path with the wrong method get the same 404. Paths must also be
    // listed in KnownPaths, or they are logged and counted as "other".
    const std::string& path = x->request.path;
    const std::string& method = x->request.method;
    if (method == "GET") {
      if (path == "/v1/health") return Health(x);
      if (path == "/metrics") {
        HttpResponse page{200, metrics.Render(), "text/plain; version=0.0.4; charset=utf-8", {}};
        return Finish(x, std::move(page));
      }
      return Finish(x, NotFound());
    }
    if (method != "POST") return Finish(x, NotFound());
    if (path == "/v1/auth/register") return SignIn(x, [this](const ExchangePtr& y, json body) { Register(y, body); });
    if (path == "/v1/auth/login") return SignIn(x, [this](const ExchangePtr& y, json body) { Login(y, body); });
    if (path == "/v1/auth/device") return SignIn(x, [this](const ExchangePtr& y, json body) { Device(y, body); });
    if (path == "/v1/auth/logout") return Authenticated(x, [this](const ExchangePtr& y, json) { Logout(y); });
    if (path == "/v1/account/details") return Authenticated(x, [this](const ExchangePtr& y, json) { Details(y); });
    if (path == "/v1/account/change") {
      return Authenticated(x, [this](const ExchangePtr& y, json body) { ChangeDetails(y, body); });
    }
    if (path == "/v1/event") return Authenticated(x, [this](const ExchangePtr& y, json body) { Event(y, body); });
    if (path == "/v1/purchase/apple" || path == "/v1/purchase/google") {
      return Authenticated(x, [this](const ExchangePtr& y, json body) { Purchase(y, body); });
    }
    Finish(x, NotFound());
  }

  template <class Then>
  void SignIn(const ExchangePtr& x, Then then) {
    // The limit is taken before the body is parsed, so a client over its limit costs neither
    // parsing nor password work. Take gives the seconds to wait, and zero lets the request
    // through.
    if (int wait = signInLimiter.Take(x->request.remoteAddress)) {
      metrics.RateLimited("address");
      return Finish(x, Limited(wait));
    }
    std::optional<json> body = ObjectBody(x->request.body);
    if (!body) return Finish(x, Malformed());
    then(x, std::move(*body));
  }

  // Checks the bearer token and the player's rate, then runs then(x, body) in
  // the player's order.
  template <class Then>
  void Authenticated(const ExchangePtr& x, Then then) {
    const std::string* header = x->request.Header("authorization");
    // rfind with position 0 tests only the start of the header, so this means "begins with Bearer
    // and a space". The seven characters tested are the ones cut off below.
    if (!header || header->rfind("Bearer ", 0) != 0) return Finish(x, Unauthorized());
    const std::string token = Trimmed(header->substr(7));
    // Checked before the store is read, so text that cannot be a token never costs a query.
    if (!IsHexToken(token)) return Finish(x, Unauthorized());
    std::optional<ServerSession> session;
    const bool read = store->Read(x->request.thread, [&](RecordTransaction& records) {
      StorageTransaction txn(records, database);
      auto found = txn.Find<ServerSession>(Query::Of<ServerSession>().Equal("id", LoginTokenDigest(token)));
      if (found) session = *found;
    });
    if (!read) return Finish(x, Unavailable());
    // A session ends at the very millisecond of expiresAt, not after it. An unknown token and an
    // expired one get the same answer.
    if (!session || session->expiresAt <= Now()) return Finish(x, Unauthorized());
    x->playerId = session->playerId;
    if (int wait = playerLimiter.Take(x->playerId)) {
      metrics.RateLimited("player");
      return Finish(x, Limited(wait));
    }
    // Up to here the request is not in the player's queue and ends with Finish. From sequencer.Run
    // on it holds a place there, so the handlers must end with FinishInOrder instead.
    std::optional<json> body = ObjectBody(x->request.body);
    if (!body) return Finish(x, Malformed());
    x->sessionDigest = LoginTokenDigest(token);
    sequencer.Run(x->playerId, [this, x, then, body = std::move(*body)]() mutable {
      // Posted back to the request's own HTTP thread, because the queue may start this from
      // whichever thread finished the player's previous request. The handlers use the thread
      // number to pick reader rules and a store reader, so they must run on that thread.
      http.Post(x->request.thread, [this, x, then, body = std::move(body)]() mutable {
        try {
          then(x, std::move(body));
        } catch (const std::exception& e) {
          LogError("Request " + x->requestId + " failed: " + e.what());
          FinishInOrder(x, Internal());
        }
      });
    });
  }

  // Answers a request of a player's order and lets the next one start.
  void FinishInOrder(const ExchangePtr& x, HttpResponse response) {
    const std::string player = x->playerId;
    Finish(x, std::move(response));
    // Comes after the answer is handed over, so a player's answers leave in the order of the
    // requests.
    sequencer.Done(player);
  }

  // Queues a write of a player's order; answer(outcome) builds the answer. The
  // write is for the player and the others it names (the other side of a friendship).
  template <class Body, class Make>
  void WriteInOrder(const ExchangePtr& x, Body body, Make answer, std::vector<std::string> others = {}) {
    // The caller always belongs to the list, so callers of this function name only the others.
    others.push_back(x->playerId);
    store->Write(std::move(others), std::move(body), [this, x, answer = std::move(answer)](WriteOutcome outcome) mutable {
      // The answer is made, logged and sent on the request's thread: the writer goes on at once.
      http.Post(x->request.thread, [this, x, outcome, answer = std::move(answer)]() mutable {
        // answer() is called only after a commit, so it may rely on what the body left in shared
        // variables. A failed body gives 500; any other outcome gives 503, which invites the
        // client to try again.
        HttpResponse response = outcome == WriteOutcome::Committed  ? answer()
                                : outcome == WriteOutcome::Failed ? Internal()
                                                                  : Unavailable();
        FinishInOrder(x, std::move(response));
      });
    });
  }

  // --- operations endpoints -------------------------------------------------

  void Health(const ExchangePtr& x) {
    // Whether such a record exists does not matter; the query only proves that the store can be
    // read.
    bool reachable = store->Read(x->request.thread, [&](RecordTransaction& records) {
      records.Exists(Query::Of<ServerSession>().Equal("id", std::string("health")));
    });
    if (!reachable) return Finish(x, Unavailable());
    Finish(x, Answer(200, json{{"status", "ok"}, {"database", "ok"}, {"content", contentHash}}));
  }

  // --- accounts ---------------------------------------------------------------

  // A new session of a player, inside a write.
  std::string OpenSession(StorageTransaction& txn, const std::string& playerId) {
    const std::string token = NewToken();
    // Only the digest is stored. The token itself goes to the client in this one answer and cannot
    // be read back from the records.
    txn.Insert(ServerSession{LoginTokenDigest(token), playerId, Now() + settings.tokenLifetimeMs});
    return token;
  }

  // A new player with the start data, under an account key.
  std::string CreatePlayer(GameRules& rules, StorageTransaction& txn, const std::string& accountId,
                           const std::string& userName, const std::string& passwordHash,
                           const std::string& displayName) {
    const std::string playerId = platform::core::NewGuid();
    player::PlayerPtr player = rules.InsertNewPlayerRecords(txn, playerId);
    const std::string name = Trimmed(displayName);
    // A name that is blank, too long or taken does not stop the sign-up: the player keeps the name
    // from the start data. Device passes an empty name and so always takes that path.
    if (!IsBlankText(name) && IsNameText(name, kMaxDisplayName) && !txn.IsProfileNameTaken(name)) {
      player->profileName = name;
      txn.UpdatePlayerProfileName(*player);
    }
    txn.Insert(ServerAccount{accountId, playerId, userName, passwordHash, Now()});
    return playerId;
  }

  void Register(const ExchangePtr& x, const json& body) {
    std::string displayName, userName, password;
    if (!TextMembers(body, {{"displayName", &displayName}, {"userName", &userName}, {"password", &password}})) {
      return Finish(x, Malformed());
    }
    // Accounts are keyed by the normalised name, so spellings that normalise to the same text
    // share one account. Login must normalise in the same way or it would not find them. The name
    // as typed is kept in the account's userName.
    const std::string key = platform::docdb::NormalizeText(userName);
    if (key.empty() || IsBlankText(userName) || !IsNameText(userName, kMaxUserName)) {
      return Finish(x, Answer(400, Error("USERNAME", "INVALID")));
    }
    if (password.empty() || password.size() > kMaxPassword) {
      return Finish(x, Answer(400, Error("PASSWORD", "INVALID")));
    }
    hashers->Post([this, x, displayName, userName, password, key] {
      std::string hash;
      // This runs on a hasher thread, outside the block in Handle, so a failure must be caught and
      // answered here.
      try {
        hash = service::local::HashPassword(password, settings.passwordHash);
      } catch (const std::exception& e) {
        LogError("Request " + x->requestId + ": " + e.what());
        return Finish(x, Internal());
      }
      // Shared by the write body and the completion below, which run at different times, after
      // this function has returned.
      auto taken = std::make_shared<bool>(false);
      auto answer = std::make_shared<json>();
      store->Write(
          [this, taken, answer, key, userName, hash, displayName](ServerTransaction& records) {
            StorageTransaction txn(records, database);
            // The "user:" and "device:" prefixes keep the two kinds of account apart, so no user
            // name can lead Login to a device account, which has an empty password hash.
            const std::string accountId = "user:" + key;
            *taken = records.Exists(Query::Of<ServerAccount>().Equal("id", accountId));
            // Looked up in the same write that inserts the account, so two sign-ups for one name
            // cannot both find it free. Returning here writes nothing, and the completion answers
            // 409.
            if (*taken) return;
            const std::string playerId = CreatePlayer(RulesOf(records), txn, accountId, userName, hash, displayName);
            *answer = {{"userId", playerId}, {"authToken", OpenSession(txn, playerId)}};
          },
          [this, x, taken, answer](WriteOutcome outcome) {
            if (outcome != WriteOutcome::Committed) {
              return Finish(x, outcome == WriteOutcome::Failed ? Internal() : Unavailable());
            }
            if (*taken) return Finish(x, Answer(409, Error("USERNAME", "TAKEN")));
            x->playerId = (*answer)["userId"].get<std::string>();
            Finish(x, Answer(200, *answer));
          });
    });
  }

  // The failures of an account key within the lockout window, oldest first.
  std::vector<int64_t> RecentFailures(StorageTransaction& txn, const std::string& accountId) {
    std::vector<int64_t> times;
    const int64_t since = Now() - settings.lockoutWindowMs;
    for (const auto& failure : txn.List<ServerLoginFailure>(Query::Of<ServerLoginFailure>().Equal("accountId", accountId))) {
      if (failure->failedAt > since) times.push_back(failure->failedAt);
    }
    std::sort(times.begin(), times.end());
    return times;
  }

  // 0 when the account may try, else the seconds until it may.
  int LockedFor(const std::vector<int64_t>& failures) const {
    // A limit of zero or less turns the lockout off.
    if (settings.lockoutFailures <= 0 || static_cast<int>(failures.size()) < settings.lockoutFailures) return 0;
    // Picks the failure whose leaving the window brings the count below the limit. With a limit of
    // 5 and 7 failures that is index 2: once it expires only the 4 newer ones are left.
    const int64_t until = failures[failures.size() - static_cast<size_t>(settings.lockoutFailures)] + settings.lockoutWindowMs;
    // Rounded up to whole seconds, so a client that waits as told is not early: 1500 ms left gives
    // (1500 + 999) / 1000 = 2. The minimum of 1 keeps a locked account from returning 0, which
    // means unlocked.
    return static_cast<int>(std::max<int64_t>(1, (until - Now() + 999) / 1000));
  }

  void Login(const ExchangePtr& x, const json& body) {
    std::string userName, password;
    if (!TextMembers(body, {{"userName", &userName}, {"password", &password}})) return Finish(x, Malformed());
    const std::string accountId = "user:" + platform::docdb::NormalizeText(userName);
    std::optional<ServerAccount> account;
    int locked = 0;
    const bool read = store->Read(x->request.thread, [&](RecordTransaction& records) {
      StorageTransaction txn(records, database);
      if (auto found = txn.Find<ServerAccount>(Query::Of<ServerAccount>().Equal("id", accountId))) account = *found;
      // Looked up for unknown names too, so the lockout does not show whether an account exists.
      locked = LockedFor(RecentFailures(txn, accountId));
    });
    if (!read) return Finish(x, Unavailable());
    // Answered before any hashing, so tries against a locked account do not take up the hashers.
    if (locked) return Finish(x, Limited(locked, Error("DETAILS", "LOCKED")));
    hashers->Post([this, x, account, accountId, password] {
      // An unknown user costs one verification too.
      const bool verified = service::local::VerifyPassword(account ? account->passwordHash : dummyHash, password) &&
                            account.has_value() && password.size() <= kMaxPassword;
      auto result = std::make_shared<HttpResponse>();
      store->Write(
          [this, x, account, accountId, verified, result](ServerTransaction& records) {
            StorageTransaction txn(records, database);
            Query failures = std::move(Query::Of<ServerLoginFailure>().Equal("accountId", accountId));
            if (!verified) {
              // Old failures go out as a new one comes in, so the list of a name under steady
              // attempts does not keep growing between maintenance rounds.
              txn.Delete(Query(failures).Less("failedAt", Now() - settings.lockoutWindowMs));
              txn.Insert(ServerLoginFailure{platform::core::NewGuid(), accountId, Now()});
              *result = Answer(401, Error("DETAILS", "UNRECOGNISED"));
              return;
            }
            // Failures recorded while this one was checked count too.
            if (int wait = LockedFor(RecentFailures(txn, accountId))) {
              *result = Limited(wait, Error("DETAILS", "LOCKED"));
              return;
            }
            // A successful login clears the record, so earlier mistakes do not count towards a
            // later lockout.
            txn.Delete(failures);
            x->playerId = account->playerId;
            *result = Answer(200, json{{"userId", account->playerId}, {"authToken", OpenSession(txn, account->playerId)}});
          },
          [this, x, result](WriteOutcome outcome) {
            if (outcome != WriteOutcome::Committed) {
              return Finish(x, outcome == WriteOutcome::Failed ? Internal() : Unavailable());
            }
            Finish(x, std::move(*result));
          });
    });
  }

  void Device(const ExchangePtr& x, const json& body) {
    std::string deviceId;
    if (!TextMembers(body, {{"deviceId", &deviceId}}) || IsBlankText(deviceId) || deviceId.size() > kMaxDeviceId ||
        !IsNameText(deviceId, kMaxDeviceId)) {
      return Finish(x, Malformed());
    }
    // Stores a digest in place of the device id. The same device always gives the same key and so
    // finds its player again.
    const std::string accountId = "device:" + LoginTokenDigest(deviceId);
    auto answer = std::make_shared<json>();
    store->Write(
        [this, accountId, answer](ServerTransaction& records) {
          StorageTransaction txn(records, database);
          auto account = txn.Find<ServerAccount>(Query::Of<ServerAccount>().Equal("id", accountId));
          const bool newPlayer = !account;
          const std::string playerId =
              account ? account->playerId : CreatePlayer(RulesOf(records), txn, accountId, "", "", "");
          *answer = {{"userId", playerId}, {"authToken", OpenSession(txn, playerId)}, {"newPlayer", newPlayer}};
        },
        [this, x, answer](WriteOutcome outcome) {
          if (outcome != WriteOutcome::Committed) {
            return Finish(x, outcome == WriteOutcome::Failed ? Internal() : Unavailable());
          }
          x->playerId = (*answer)["userId"].get<std::string>();
          Finish(x, Answer(200, *answer));
        });
  }

  void Logout(const ExchangePtr& x) {
    // Only the session of the token that was sent is removed; the player's other sessions stay.
    // Deleting one that is already gone changes nothing and still answers 200.
    const std::string digest = x->sessionDigest;
    WriteInOrder(
        x,
        [digest](ServerTransaction& records) {
          records.Delete(Query::Of<ServerSession>().Equal("id", digest));
        },
        [] { return Answer(200, json::object()); });
  }

  void Details(const ExchangePtr& x) {
    player::PlayerPtr player;
    const bool read = store->Read(x->request.thread, [&](RecordTransaction& records) {
      StorageTransaction txn(records, database);
      player = txn.FindPlayer(x->playerId);
    });
    if (!read) return FinishInOrder(x, Unavailable());
    // The session is valid but its player has no record, so the client is sent back to sign in.
    if (!player) return FinishInOrder(x, Unauthorized());
    FinishInOrder(x, Answer(200, json{{"displayName", player->profileName},
                                      {"scriptData", {{"exp", player->exp}, {"selectedFormation", player->selectedFormation}}}}));
  }

  void ChangeDetails(const ExchangePtr& x, const json& body) {
    std::string displayName;
    if (!TextMembers(body, {{"displayName", &displayName}})) return FinishInOrder(x, Malformed());
    // The rules judge the name (blank, too long, control characters) like every back end.
    if (displayName.size() > 4 * kMaxDisplayName) return FinishInOrder(x, Answer(400, Error("DISPLAYNAME", "INVALID")));
    auto error = std::make_shared<std::string>();
    WriteInOrder(
        x,
        [this, x, displayName, error](ServerTransaction& records) {
          StorageTransaction txn(records, database);
          // The returned value says whether to keep the changes, so a refused name leaves the
          // player as it was. The refusal is not a failed write: the transaction still commits,
          // and the answer is chosen from the error below.
          records.Nested([&] {
            *error = RulesOf(records).Handle(txn, Verified(x), service::op::SetProfileName{displayName}).error;
            return error->empty();
          });
        },
        [error] {
          if (error->empty()) return Answer(200, json::object());
          if (*error == Code::EXISTED_PROFILE_NAME) return Answer(409, Error("DISPLAYNAME", "TAKEN"));
          if (*error == Code::EMPTY_PROFILE_NAME || *error == Code::INVALID_PROFILE_NAME) {
            return Answer(400, Error("DISPLAYNAME", "INVALID"));
          }
          return Internal();
        });
  }

  // The player comes from the checked session and never from the request body, so a client cannot
  // act as someone else by naming another player.
  static Caller Verified(const ExchangePtr& x) { return Caller{x->playerId, {}, true}; }

  // --- game events --------------------------------------------------------------

  // The idempotency key of a request: empty when none was sent; false when one
  // was sent in a form the protocol does not allow.
  static bool IdempotencyKey(const Exchange& x, std::string& key) {
    const std::string* header = nullptr;
    for (const auto& [name, value] : x.request.headers) {
      // The loop goes on after a match, so the last of several such headers counts.
      if (name == "idempotency-key") header = &value;
    }
    // Without a header the request is fine and key stays as it was, so callers pass in an empty
    // string. A header with an empty value is refused below.
    if (!header) return true;
    key = *header;
    return IsIdempotencyKey(key);
  }

  void Event(const ExchangePtr& x, const json& body) {
    auto eventKey = body.find("eventKey");
    auto target = body.find("TARGET");
    auto data = body.find("DATA");
    if (eventKey == body.end() || !eventKey->is_string() || target == body.end() || !target->is_string() ||
        data == body.end()) {
      return FinishInOrder(x, Malformed());
    }
    const std::string name = target->get<std::string>();
    // Set before the checks that follow, so that refused events are also logged and counted under
    // their target, or as "other" when it is not known.
    x->target = KnownTargets().count(name) ? name : "other";
    if (eventKey->get<std::string>() != "SERVICE_EVENT") return FinishInOrder(x, Answer(400, Error("TARGET", "UNKNOWN")));
    AnyOperation operation;
    std::string reason;
    switch (service::wire::ReadEvent(name, *data, operation, reason)) {
      case service::wire::EventProblem::UnknownTarget: return FinishInOrder(x, Answer(400, Error("TARGET", "UNKNOWN")));
      case service::wire::EventProblem::Malformed: return FinishInOrder(x, Malformed());
      case service::wire::EventProblem::None: break;
    }
    std::string key;
    if (!IdempotencyKey(*x, key)) return FinishInOrder(x, Malformed());
    // Calls RunEvent with the concrete type of the operation, which lets it choose its path at
    // compile time.
    std::visit([&](auto& op) { RunEvent(x, op, key); }, operation);
  }

  // Operations that do not write run at once on the reader rules of this thread. The others go
  // through WriteInOrder and Idempotent, so a retry with the same key is not applied twice.
  template <class Op>
  void RunEvent(const ExchangePtr& x, const Op& op, const std::string& key) {
    const Caller caller = Verified(x);
    if constexpr (Op::kInfo.access != service::Access::Write) {
      // Reads change nothing: a retry simply reads again, so no answer is kept.
      AnyResult result;
      // Chosen when the rules can handle the operation without a transaction; the store is then
      // not touched at all. Otherwise the operation runs inside a read.
      if constexpr (requires(GameRules& r) { r.Handle(caller, op); }) {
        result = readerRules[static_cast<size_t>(x->request.thread)]->rules.Handle(caller, op);
      } else {
        const bool read = store->Read(x->request.thread, [&](RecordTransaction& records) {
          StorageTransaction txn(records, database);
          result = readerRules[static_cast<size_t>(x->request.thread)]->rules.Handle(txn, caller, op);
        });
        if (!read) return FinishInOrder(x, Unavailable());
      }
      // An error from the rules also goes out with status 200, inside scriptData; other statuses
      // mean that the request itself was not carried out.
      FinishInOrder(x, Answer(200, json{{"scriptData", service::wire::ScriptData(result)}}));
    } else {
      // Without a key the result is written out after the commit, off the writer.
      auto answer = std::make_shared<std::string>();
      auto result = std::make_shared<AnyResult>();
      WriteInOrder(
          x,
          [this, caller, op, key, answer, result](ServerTransaction& records) {
            Idempotent(records, caller.playerId, key, *answer, [&](StorageTransaction& txn) {
              records.Nested([&] {
                auto handled = RulesOf(records).Handle(txn, caller, op);
                // A failed operation normally loses its changes. The transaction can ask to keep
                // them, for rules whose failure itself has to be recorded.
                const bool keep = handled.Success() || txn.KeepsChangesOnFailure();
                *result = std::move(handled);
                return keep;
              });
              // With a key the text is needed inside the write, because it is stored in the same
              // transaction as the changes. The empty text returned without a key is what tells
              // the completion below to build it there.
              return key.empty() ? std::string() : EventAnswerText(*result);
            });
          },
          [answer, result] {
            return HttpResponse{200, answer->empty() ? EventAnswerText(*result) : *answer, "application/json", {}};
          },
          OtherPlayers(op));
    }
  }

  // The other player a friend operation changes records of, besides the caller.
  template <class Op>
  static std::vector<std::string> OtherPlayers(const Op& op) {
    // Recognised by the member alone: an operation with a targetPlayerId queues its write for both
    // players. One that changes another player's records under a different member name would need
    // to be added here.
    if constexpr (requires { op.targetPlayerId; }) {
      return {op.targetPlayerId};
    } else {
      return {};
    }
  }

  // Runs apply (which gives the answer body) once per key: a key already
  // answered gives the kept answer and applies nothing.
  template <class Apply>
  void Idempotent(ServerTransaction& records, const std::string& playerId, const std::string& key, std::string& answer,
                  Apply apply) {
    StorageTransaction txn(records, database);
    if (key.empty()) {
      answer = apply(txn);
      return;
    }
    // The id joins player and key, so two players may use the same key. It does not include the
    // endpoint or the body: a repeated key gives the kept answer whatever is sent with it, and
    // events and purchases share one set of keys.
    Query kept = std::move(Query::Of<ServerIdempotentAnswer>().Equal("id", ServerIdempotentAnswer::GetId(playerId, key)));
    if (auto found = txn.Find<ServerIdempotentAnswer>(kept)) {
      // With a lifetime of 60000, an answer made at 100000 is still given at 159999, as 100000 >
      // 99999. At 160000 it has expired and the operation is applied again.
      if (found->createdAt > Now() - settings.idempotencyLifetimeMs) {
        answer = found->answer;
        return;
      }
      // The expired answer must go first, because the new one is inserted under the same id.
      txn.Delete(kept);
    }
    answer = apply(txn);
    // Stored in the same write as the changes, so both are committed or neither is. Refusals are
    // kept too: a retry with the same key gets the same refusal, and a new attempt needs a new
    // key.
    txn.Insert(ServerIdempotentAnswer{playerId, key, answer, Now()});
  }

  static std::string EventAnswerText(const AnyResult& result) {
    return json{{"scriptData", service::wire::ScriptData(result)}}.dump();
  }

  // --- purchases --------------------------------------------------------------

  void Purchase(const ExchangePtr& x, const json& body) {
    const bool apple = x->request.path == "/v1/purchase/apple";
    std::string receipt, signedData, signature;
    const bool formed = apple ? TextMembers(body, {{"receipt", &receipt}})
                              : TextMembers(body, {{"signedData", &signedData}, {"signature", &signature}});
    if (!formed) return FinishInOrder(x, Malformed());
    std::string key;
    if (!IdempotencyKey(*x, key)) return FinishInOrder(x, Malformed());
    std::string why;
    // Verified here on the request's thread, before the write is queued, so the writer is not held
    // up by it. A refused receipt still goes through the write, so its answer is kept under the
    // key like any other.
    std::optional<VerifiedPurchase> purchase =
        apple ? receipts.VerifyApple(receipt, why) : receipts.VerifyGoogle(signedData, signature, why);
    if (!purchase) LogWarning("Request " + x->requestId + ": a purchase was refused: " + why);
    const Caller caller = Verified(x);
    auto answer = std::make_shared<std::string>();
    WriteInOrder(
        x,
        [this, caller, purchase, apple, receipt, signedData, signature, key, answer](ServerTransaction& records) {
          Idempotent(records, caller.playerId, key, *answer, [&](StorageTransaction& txn) {
            const json refused = {{"scriptData", {{"error", Code::INVALID_IAP_PACKAGE_DATA}}}};
            if (!purchase) return refused.dump();
            // The store's transaction key guards against a second grant even when the client sends
            // no idempotency key or a new one.
            Query granted = std::move(Query::Of<ServerPurchase>().Equal("id", purchase->transactionKey));
            if (auto earlier = txn.Find<ServerPurchase>(granted)) {
              // A receipt counts for the player who used it first; anyone else sending it gets the
              // same refusal as for a bad one.
              if (earlier->playerId != caller.playerId) return refused.dump();
              // Granted before: the client may confirm a purchase whose answer it lost.
              return json{{"scriptData", service::wire::ScriptData(service::ItemResult{})}}.dump();
            }
            AnyResult result;
            records.Nested([&] {
              service::ItemResult handled =
                  apple ? RulesOf(records).Handle(txn, caller, service::op::OpenIapPackage_iOS{purchase->productId, receipt})
                        : RulesOf(records).Handle(
                              txn, caller, service::op::OpenIapPackage_Android{purchase->productId, signedData, signature});
              const bool ok = handled.Success();
              // Recorded in the same nested step as the items. If the rules refuse, neither is
              // kept, so the transaction counts as unused and can be sent again.
              if (ok) txn.Insert(ServerPurchase{purchase->transactionKey, caller.playerId, purchase->productId, Now()});
              result = std::move(handled);
              return ok;
            });
            return json{{"scriptData", service::wire::ScriptData(result)}}.dump();
          });
        },
        [answer] { return HttpResponse{200, *answer, "application/json", {}}; });
  }

  // --- upkeep -----------------------------------------------------------------

  void Maintain() {
    const int64_t now = Now();
    store->Write(
        [this, now](ServerTransaction& records) {
          records.Delete(Query::Of<ServerSession>().Less("expiresAt", now));
          records.Delete(Query::Of<ServerIdempotentAnswer>().Less("createdAt", now - settings.idempotencyLifetimeMs));
          records.Delete(Query::Of<ServerLoginFailure>().Less("failedAt", now - settings.lockoutWindowMs));
        },
        [](WriteOutcome) {});
  }

  void MaintenanceLoop() {
    std::unique_lock lock(maintenanceMutex);
    for (;;) {
      // The first round runs at once at the start, and the wait comes after it. The lock is held
      // except while waiting, so a stop set by Stop is seen either before the wait begins or on
      // waking.
      Maintain();
      if (maintenanceWake.wait_for(lock, std::chrono::milliseconds(settings.maintenanceIntervalMs),
                                   [&] { return maintenanceStop; })) {
        return;
      }
    }
  }
};

GameServer::GameServer(GameServerSettings settings, const data::GameDatabase& database,
                       std::unique_ptr<ServerStore> store, const platform::core::Clock* clock)
    : impl_(std::make_unique<Impl>(std::move(settings), database, std::move(store), clock)) {}

GameServer::~GameServer() { Stop(); }

bool GameServer::Start(std::string& error) {
  // Checked first, so a server with unusable receipt settings never opens its port.
  if (!impl_->receipts.SetupError().empty()) {
    error = "receipt checks: " + impl_->receipts.SetupError();
    return false;
  }
  if (!impl_->http.Start(error)) return false;
  // Set only once the HTTP server runs, so that Stop, which the destructor also calls, has nothing
  // to undo after a failed start.
  impl_->started = true;
  impl_->maintenance = std::thread([this] { impl_->MaintenanceLoop(); });
  return true;
}

uint16_t GameServer::Port() const { return impl_->http.Port(); }

const std::string& GameServer::ContentHash() const { return impl_->contentHash; }

void GameServer::Stop() {
  Impl& s = *impl_;
  if (!s.started) return;
  s.started = false;
  // The order of the steps below matters. Open requests still need the hashers, the writers and
  // the HTTP threads to be answered, so all of these stay up until the count is zero.
  s.http.StopAccepting();
  s.stopping = true;
  {
    std::unique_lock lock(s.flightMutex);
    s.flightDone.wait(lock, [&] { return s.inFlight == 0; });
  }
  {
    std::lock_guard lock(s.maintenanceMutex);
    // Changed under the mutex the loop tests it with; otherwise the loop could miss the wake-up
    // and sleep for a whole interval while Stop waits in join.
    s.maintenanceStop = true;
  }
  s.maintenanceWake.notify_all();
  // Joined before the store stops, because the loop queues writes on it.
  if (s.maintenance.joinable()) s.maintenance.join();
  s.store->Stop();
  // Last, since the completions of writes are posted back to the HTTP threads.
  s.http.Stop();
}

}  // namespace qelvar::server
