/*
 * Puts a running game server and the remote service that talks to it into one object per case, and
 * gives the cases their ways into that pair. The factory in RemoteBackend makes a
 * ServedRemoteService, whose RulesServer base opens the store, hands it to the server and starts
 * it before the client half is built. Settle, ActAs and StorageOf recognise that type with
 * dynamic_cast and treat other services as local ones. Operations travel over loopback HTTP, while
 * set-up writes go straight to the server's store, so both meet in the same records.
 */
#include "support/remote_backend.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "platform/core/device_id.h"
#include "platform/core/guid.h"
#include "platform/core/log.h"
#include "server/game_server.h"
#include "server/sqlite_server_store.h"
#include "service/game_service_error_code.h"
#include "service/local/local_game_service.h"
#include "service/remote/remote_game_service.h"
#include "support/backends.h"
#include "test_receipts.h"

namespace qelvar::support {

namespace {

using server::testing::SharedTestStore;
using server::testing::TestStore;

// The server store as the rules' storage, for the cases' own set-up writes and
// checks: each transaction is one write queued to the server's writer, in a
// savepoint that a false answer or a throw undoes.
class ServerStoreStorage final : public service::local::GameStorage {
 public:
  explicit ServerStoreStorage(server::ServerStore& store) : store_(store) {}

  // Blocks until the outcome callback has run, with no timeout, which is what lets the queued
  // lambdas capture this frame's locals by reference. The transaction kind is ignored. An empty
  // string means the write was committed; any other outcome is logged and becomes UNKNOW.
  std::string Transact(service::local::TransactionKind, const Body& body) override {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    server::WriteOutcome outcome = server::WriteOutcome::Failed;
    store_.Write([&](server::ServerTransaction& records) { records.Nested([&] { return body(records); }); },
                 [&](server::WriteOutcome o) {
                   std::lock_guard lock(mutex);
                   outcome = o;
                   done = true;
                   // Notified while the lock is held: the waiter cannot return and destroy the
                   // mutex and condition variable on its stack before this call is finished with
                   // them.
                   answered.notify_all();
                 });
    std::unique_lock lock(mutex);
    // The predicate covers a callback that ran before the wait began, as well as spurious
    // wake-ups.
    answered.wait(lock, [&] { return done; });
    if (outcome == server::WriteOutcome::Committed) return {};
    platform::core::LogError("The server store did not keep a test write");
    return service::GameServiceErrorCode::UNKNOW;
  }

 private:
  server::ServerStore& store_;
};

server::GameServerSettings RulesServerSettings() {
  server::GameServerSettings settings;
  settings.http.threads = 1;
  settings.hashThreads = 1;
  settings.passwordHash = service::local::PasswordHashSettings::TestSpeed();
  settings.requestLog = "";
  // The cases run many operations of one player from one address at full speed,
  // and move the clock by days.
  settings.playerLimit = {1e9, 1e9};
  settings.signInLimit = {1e9, 1e9};
  // Starting from int64_t keeps the product in 64 bits: it comes to 315,360,000,000 ms, far beyond
  // a 32-bit int.
  settings.tokenLifetimeMs = int64_t{10} * 365 * 24 * 3600 * 1000;
  settings.receipts = SharedTestStore().Settings();
  return settings;
}

// The server, started before the service that talks to it.
struct RulesServer {
  explicit RulesServer(const BackendEnv& env) {
    auto owned = std::make_unique<server::SqliteServerStore>(
        server::SqliteServerStoreSettings{.dbPath = (env.folder / "qelvarServer.sqlite3").string(), .readers = 1});
    // Must come before the move below. Moving the unique_ptr leaves the store at its address, so
    // the reference stays good while the server owns it.
    storage = std::make_unique<ServerStoreStorage>(*owned);
    server::GameServerSettings settings = RulesServerSettings();
    settings.rulesSeed = env.seed;
    server = std::make_unique<server::GameServer>(settings, env.database, std::move(owned), &env.clock);
    std::string error;
    // A throw here leaves the constructor, so the destructor and its Stop do not run; only the
    // members are destroyed.
    if (!server->Start(error)) throw std::runtime_error("the rules' game server does not start: " + error);
  }
  ~RulesServer() { server->Stop(); }

  std::unique_ptr<ServerStoreStorage> storage;
  std::unique_ptr<server::GameServer> server;
};

// Needs a started server, because the URL is built from the port it reports.
service::remote::RemoteServiceSettings ClientSettings(const RulesServer& server, const BackendEnv& env) {
  service::remote::RemoteServiceSettings settings;
  settings.backend.url = "http://127.0.0.1:" + std::to_string(server.server->Port());
  settings.backend.deviceId = platform::core::DeviceId(env.preferences);
  // Sanitized builds answer slowly; a case never waits this long on a working server.
  settings.backend.requestTimeoutMs = 60'000;
  return settings;
}

// The base order matters: RulesServer is complete, port included, when ClientSettings reads it,
// and on destruction the remote service goes first, while its server still runs.
class ServedRemoteService final : private RulesServer, public service::remote::RemoteGameService {
 public:
  explicit ServedRemoteService(const BackendEnv& env)
      : RulesServer(env),
        RemoteGameService(ClientSettings(*this, env), env.database, env.preferences, env.clock, env.caches) {}

  // The back end's step without the frame's clock refresh, which would add
  // service-time events to every case.
  void Pump() { StepBackEnd(); }
  ServerStoreStorage& Storage() { return *storage; }
};

}  // namespace

Backend RemoteBackend() {
  Backend backend;
  backend.name = "Remote";
  backend.normalizedText = true;  // the server compares user names normalized, like the document store
  backend.remote = true;
  backend.exactProfileNames = true;
  backend.make = [](const BackendEnv& env) -> std::unique_ptr<service::BaseGameService> {
    return std::make_unique<ServedRemoteService>(env);
  };
  return backend;
}

bool Settle(service::BaseGameService& service, const std::function<bool()>& done) {
  auto* remote = dynamic_cast<ServedRemoteService*>(&service);
  if (!remote) return done();
  // A steady clock, so a case that moves its own clock by days does not touch this limit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    remote->Pump();
    // Checked again after the step so that a finished case does not wait once more; done()
    // therefore runs repeatedly and must tolerate that.
    if (!done()) remote->Client().Wait(2);
  }
  return true;
}

void ActAs(service::BaseGameService& service, const std::string& playerId, const std::string& loginToken) {
  if (auto* remote = dynamic_cast<ServedRemoteService*>(&service)) {
    remote->Client().RestoreSession(playerId, loginToken);
  }
}

service::local::GameStorage& StorageOf(service::BaseGameService& service) {
  if (auto* remote = dynamic_cast<ServedRemoteService*>(&service)) return remote->Storage();
  // A reference cast: a service that is neither type throws std::bad_cast.
  return dynamic_cast<service::local::LocalGameService&>(service).Storage();
}

// Each call has a new transactionId, so two receipts for one product count as separate purchases.
std::string AppleReceipt(const std::string& productId) {
  return SharedTestStore().AppleTransaction({{"bundleId", TestStore::kBundleId},
                                             {"environment", "Sandbox"},
                                             {"productId", productId},
                                             {"transactionId", platform::core::NewGuid()}});
}

std::pair<std::string, std::string> GooglePurchase(const std::string& productId) {
  return SharedTestStore().GooglePurchase({{"packageName", TestStore::kPackage},
                                           {"productId", productId},
                                           {"purchaseToken", platform::core::NewGuid()},
                                           {"purchaseState", 0}});
}

}  // namespace qelvar::support
