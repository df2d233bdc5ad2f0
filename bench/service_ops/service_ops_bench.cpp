// The SQLite game service's operations beside two limits measured in the same run:
// the folder's rate of appending 4 KiB and calling fdatasync, and a bare SQLite loop
// of the same statements, one transaction each, on a file made the same way. Each runs with
// synchronous=NORMAL and FULL. Passwords use the test-speed hash cost in both the
// service and the bare loop; the cost of the hash itself is printed apart, at the
// test-speed and the interactive cost. Set QELVAR_BENCH_DIR to measure on a chosen
// disk; the default is the temporary folder.

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/game_database.h"
#include "platform/core/clock.h"
#include "platform/core/guid.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/core/random.h"
#include "player/player.h"
#include "player/player_caches.h"
#include "player/player_currency.h"
#include "player/player_item.h"
#include "service/local/password_hash.h"
#include "service/local/sqlite/sqlite_game_service.h"
#include "service/local/storage_transaction.h"

namespace {

using namespace qelvar;
using service::local::PasswordHashSettings;
using service::local::sqlite::SQLiteGameService;
using service::local::sqlite::Synchronous;
using namespace qelvar::bench;
namespace op = service::op;
using service::local::RecordTransaction;
using service::local::StorageTransaction;

// The drops of the bench game's stage, as the bare loop grants them.
constexpr int kDropMaxStack = 99;
// A multiple of it, 33 × 3, is exactly kDropMaxStack, so a stack built from these drops alone
// fills without a remainder.
constexpr int kDropAmount = 3;
// Used on both sides: the number of items made, the deletions the service must report, and the
// soft currency the bare loop takes off.
constexpr int kLevelUpMaterials = 10;
constexpr int kSoldItems = 20;

// The bare loop: statements prepared once, bound by position, rows read into text.
class Bare {
 public:
  // Opens without the create flag, so the file must already exist with its tables; MakeWorld has a
  // service make it first. A missing file ends the run.
  Bare(const std::string& path, Synchronous synchronous) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) Die("bare open");
    sqlite3_busy_timeout(db_, 5000);
    // Synchronous belongs to the connection and isn't stored in the file, so the mode the set-up
    // service used has to be chosen again here.
    Exec(synchronous == Synchronous::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
  }
  ~Bare() {
    // Statements go before the connection: sqlite3_close_v2 would otherwise keep it half alive
    // until the last of them was finalized.
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close_v2(db_);
  }

  // For statements without values or results; it is compiled anew at each call, unlike those that
  // go through Run.
  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Die(sqlite3_errmsg(db_));
  }

  // Runs sql with the values bound in order; gives the rows' columns as text.
  template <class... Values>
  int Run(const char* sql, const Values&... values) {
    // A reference into the map: null the first time a text is seen, filled in by the prepare
    // below, and found again on later calls. The cost of preparing is thus paid once for each
    // distinct SQL text.
    sqlite3_stmt*& statement = statements_[sql];
    if (!statement && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
      Die(sqlite3_errmsg(db_));
    // The fold binds from left to right, the first value at 1. SQLite numbers named parameters by
    // first appearance, so values must be passed in the order the names occur in the SQL: "SET
    // amount=@amount WHERE id=@id" takes the amount, then the id.
    int index = 0;
    (Bind(statement, ++index, values), ...);
    int rows = 0;
    int rc;
    // Steps through all rows, so that reading them is part of the cost; each row overwrites the
    // one before, and the last is what Column gives.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      ++rows;
      for (int i = 0, n = sqlite3_column_count(statement); i < n; ++i) {
        // A NULL column comes back as a null pointer and is kept as an empty string.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        // The remainder keeps the index within the eight slots. Assigning into the same strings
        // lets them reuse their memory from row to row.
        lastRow_[static_cast<size_t>(i) % lastRow_.size()].assign(text ? text : "");
      }
    }
    if (rc != SQLITE_DONE) Die(sqlite3_errmsg(db_));
    // Readies the statement for its next use and ends its hold on the database. Bindings survive a
    // reset, but a later Run binds over them before it steps.
    sqlite3_reset(statement);
    return rows;
  }
  // Counts from 0 and gives a reference into the last row read. The next statement that returns
  // rows overwrites it, so copy what is needed after that.
  const std::string& Column(size_t i) const { return lastRow_[i]; }

 private:
  static void Bind(sqlite3_stmt* s, int i, const std::string& v) {
    // SQLITE_STATIC makes no copy, so the string must stay unchanged until the stepping ends.
    // Temporaries in the call to Run live until it returns, which is long enough.
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  }
  static void Bind(sqlite3_stmt* s, int i, const char* v) { sqlite3_bind_text(s, i, v, -1, SQLITE_STATIC); }
  static void Bind(sqlite3_stmt* s, int i, int64_t v) { sqlite3_bind_int64(s, i, v); }
  static void Bind(sqlite3_stmt* s, int i, int v) { sqlite3_bind_int64(s, i, v); }

  sqlite3* db_ = nullptr;
  // Keyed by the text, so two call sites with the same SQL share one statement.
  std::map<std::string, sqlite3_stmt*> statements_;
  std::array<std::string, 8> lastRow_;
};

// The players of the game operations, apart from the benchmark player so that each
// operation meets the same rows however long the others ran.
struct GameOpsPlayers {
  // The stage player fights the battles. Keeping it apart from the items player leaves its rows
  // out of the level-ups and sales.
  std::string stagePlayer, stageToken, session;  // tokens as the players hold them, not the stored digests
  // The character that the level-ups feed.
  std::string itemsPlayer, itemsToken, target;
  std::vector<std::string> items;  // made for the next level-up or sale
};

// One durability mode with its two files: the service's and the bare loop's. Members are destroyed
// from the last to the first, so the service goes before the content, caches and preferences it
// was built with.
struct World {
  std::filesystem::path folder;
  std::unique_ptr<data::GameDatabase> content;
  // The service's client caches: the signed-in player's credentials come from them.
  std::unique_ptr<player::PlayerCaches> caches;
  std::unique_ptr<platform::core::Preferences> preferences;
  platform::core::SystemClock clock;
  platform::core::RandomSource random{1};
  std::unique_ptr<SQLiteGameService> service;
  std::unique_ptr<Bare> bare;
  std::string playerId, token;  // the benchmark player, password "secret"
  // The bare loop has a file of its own, made the same way: two connections on one
  // file would keep emptying each other's page cache.
  std::string barePlayerId, bareToken;
  // Shared by both registrations, where it keeps usernames apart, and by BareLevelUp, which
  // derives a new exp from it.
  long next = 0;
  GameOpsPlayers ours, theirs;  // the service's file and the bare loop's
};

// Filled by main and emptied there at the end; the benchmarks hold the same pointers while they
// run.
std::map<Synchronous, World*> worlds;
std::filesystem::path benchFolder;


// Registers the two players on a service's file; the items player gets the
// character it levels up and a balance that lasts the run.
GameOpsPlayers RegisterGameOpsPlayers(SQLiteGameService& service) {
  // Runs once on each of the two files, so the service and the bare loop start from like rows.
  // Both ids are tested right after the calls, which relies on the callbacks having run by then.
  GameOpsPlayers players;
  service.Call(op::Register{.username = "stage-bench", .password = "secret"},
               [&](const service::PlayerResult& r) {
                 players.stagePlayer = r.player->id;
                 players.stageToken = r.player->loginToken;
               });
  service.Call(op::Register{.username = "items-bench", .password = "secret"},
               [&](const service::PlayerResult& r) {
                 players.itemsPlayer = r.player->id;
                 players.itemsToken = r.player->loginToken;
               });
  if (players.stagePlayer.empty() || players.itemsPlayer.empty())
    Die("the game operations' players could not register");
  // The id is chosen here and kept in players, because later level-ups address the character by
  // it.
  players.target = platform::core::NewGuid();
  const std::string failure =
      service.Storage().Transact(service::local::TransactionKind::Write, [&](RecordTransaction& records) {
        StorageTransaction txn(records, service.Database());
        player::PlayerItem target(&service.Database());
        target.id = players.target;
        target.playerId = players.itemsPlayer;
        target.dataId = "FODDER";
        txn.InsertItem(target);
        player::PlayerCurrency soft(&service.Database());
        soft.playerId = players.itemsPlayer;
        soft.dataId = service.Database().softCurrency.id;
        // Set once and not topped up. The bare level-up takes 10 a turn, so this covers 100
        // million of them.
        soft.amount = 1'000'000'000;
        txn.UpdateCurrencyAmount(soft);
        return true;
      });
  // An empty string means that the transaction went through.
  if (!failure.empty()) Die("the items player could not be set up");
  return players;
}

// Makes the service's file and players, then the bare loop's file through a second service, and at
// last opens the bare connection. benchFolder must be set before the first call.
World* MakeWorld(Synchronous mode) {
  auto* w = new World;
  w->folder = benchFolder / (mode == Synchronous::Full ? "full" : "normal");
  std::filesystem::create_directories(w->folder);
  w->content = support::MakeBenchGame();
  w->caches = std::make_unique<player::PlayerCaches>(*w->content);
  w->preferences = std::make_unique<platform::core::Preferences>(
      platform::core::PreferencesSettings{w->folder / "preferences.json"});
  const std::string path = (w->folder / "qelvarDb.sqlite3").string();
  w->service = std::make_unique<SQLiteGameService>(
      service::local::sqlite::SqliteStorageSettings{path, mode, 5000}, *w->content, *w->preferences, w->clock,
      w->random, *w->caches, TestSpeed());
  // Tested before the first operation, so that a file that can't be opened ends the run with its
  // own message.
  if (!w->service->GetStorage().IsAvailable()) Die(w->service->GetStorage().OpenFailure());
  w->service->Call(op::Register{.username = "bench", .password = "secret"},
                   [&](const service::PlayerResult& r) {
                     w->playerId = r.player->id;
                     w->token = r.player->loginToken;
                   });
  if (w->playerId.empty()) Die("the benchmark player could not register");
  w->ours = RegisterGameOpsPlayers(*w->service);
  const std::string barePath = (w->folder / "bare.sqlite3").string();
  {
    // The block ends the set-up service and its connection before Bare opens the file. The caches
    // are declared first so that they outlive the service that uses them.
    player::PlayerCaches setUpCaches(*w->content);
    SQLiteGameService setUp(service::local::sqlite::SqliteStorageSettings{barePath, mode, 5000}, *w->content,
                            *w->preferences, w->clock, w->random, setUpCaches, TestSpeed());
    setUp.Call(op::Register{.username = "bench", .password = "secret"}, [&](const service::PlayerResult& r) {
      w->barePlayerId = r.player->id;
      w->bareToken = r.player->loginToken;
    });
    // The same set-up as on the service's file, kept under the bare loop's own ids and tokens.
    w->theirs = RegisterGameOpsPlayers(setUp);
  }
  if (w->barePlayerId.empty()) Die("the bare loop's player could not register");
  w->bare = std::make_unique<Bare>(barePath, mode);
  return w;
}

// Signs in the world's benchmark player, in the preferences and as current player.
void SignIn(World* w) {
  // ServiceBesideBare calls it before and after its loop, since the game operations make another
  // player current.
  w->service->SetPrefsLogin(w->playerId, w->token);
  auto current = std::make_shared<player::Player>(w->content.get());
  current->id = w->playerId;
  current->loginToken = w->token;
  w->caches->SetCurrentPlayer(current);
}

// --- the service ------------------------------------------------------------
// Each function runs one operation; false when it failed.

bool ServiceValidate(World* w) {
  bool ok = false;
  w->service->Call(op::ValidateLoginToken{.refreshToken = false},
                   [&](const service::PlayerResult&) { ok = true; });
  return ok;
}

bool ServiceLists(World* w) {
  int ok = 0;
  // Takes any result type, as the seven lists differ in theirs.
  auto count = [&](const auto&) { ++ok; };
  w->service->Call(op::GetAuthList{}, count);
  w->service->Call(op::GetItemList{}, count);
  w->service->Call(op::GetCurrencyList{}, count);
  w->service->Call(op::GetStaminaList{}, count);
  w->service->Call(op::GetFormationList{}, count);
  w->service->Call(op::GetUnlockItemList{}, count);
  w->service->Call(op::GetClearStageList{}, count);
  // Seven calls must have answered; one missing callback fails the whole round.
  return ok == 7;
}

bool ServiceLogin(World* w) {
  std::string token;
  w->service->Call(op::Login{.username = "bench", .password = "secret"},
                   [&](const service::PlayerResult& r) { token = r.player->loginToken; });
  if (token.empty()) return false;
  // Only stored here. Signing in with it is left to ServiceBesideBare once its loop is over,
  // outside the timed span.
  w->token = token;
  return true;
}

bool ServiceRegister(World* w) {
  bool ok = false;
  // The prefix sets these names apart from the bare loop's, though both draw from the same
  // counter.
  w->service->Call(op::Register{.username = "service-" + std::to_string(w->next++), .password = "secret"},
                   [&](const service::PlayerResult&) { ok = true; });
  return ok;
}

// --- the same statements, bare ------------------------------------------------

void BareStaminaRefresh(Bare& b, const std::string& playerId) {
  // A single read without an update, repeated where an operation looks at the player's stamina.
  b.Run("SELECT * FROM playerStamina WHERE playerId=@playerId AND dataId=@dataId LIMIT 1", playerId,
        "STAGE_STAMINA");
}

bool BareValidate(World* w) {
  Bare& b = *w->bare;
  // IMMEDIATE takes the write lock at the start, so the transaction can't find itself unable to
  // write halfway through.
  b.Run("BEGIN IMMEDIATE");
  // The store keeps a digest of the token; the bare loop computes it as the service does.
  bool found = b.Run("SELECT * FROM player WHERE id=@playerId AND loginToken=@loginToken", w->barePlayerId,
                     service::local::LoginTokenDigest(w->bareToken)) == 1;
  // Still inside the transaction, so one lock covers the token check and this read.
  BareStaminaRefresh(b, w->barePlayerId);
  b.Run("COMMIT");
  return found;
}

bool BareLists(World* w) {
  Bare& b = *w->bare;
  // One text per list, in the order in which ServiceLists makes its calls.
  static const char* const lists[] = {
      "SELECT * FROM playerAuth WHERE playerId=@playerId",      "SELECT * FROM playerItem WHERE playerId=@playerId",
      "SELECT * FROM playerCurrency WHERE playerId=@playerId",  "SELECT * FROM playerStamina WHERE playerId=@playerId",
      "SELECT * FROM playerFormation WHERE playerId=@playerId", "SELECT * FROM playerUnlockItem WHERE playerId=@playerId",
      "SELECT * FROM playerClearStage WHERE playerId=@playerId",
  };
  // Each list is a transaction of its own with its own token check, so a round runs 28 statements:
  // seven times BEGIN, check, list and COMMIT.
  for (const char* list : lists) {
    b.Run("BEGIN");
    b.Run("SELECT COUNT(*) FROM player WHERE id=@playerId AND loginToken=@loginToken", w->barePlayerId,
          service::local::LoginTokenDigest(w->bareToken));
    b.Run(list, w->barePlayerId);
    b.Run("COMMIT");
  }
  return true;
}

bool BareLogin(World* w) {
  Bare& b = *w->bare;
  b.Run("BEGIN IMMEDIATE");
  b.Run("SELECT * FROM playerAuth WHERE type=@type AND username=@username", "NORMAL", "bench");
  // Column 4 is the password hash, after id, playerId, type and username. It has to be checked
  // before the next SELECT overwrites the row. The call returns 0 on a match, and 6 is the length
  // of "secret".
  bool ok = crypto_pwhash_str_verify(b.Column(4).c_str(), "secret", 6) == 0;
  b.Run("SELECT * FROM player WHERE id=@id", w->barePlayerId);
  const std::string token = platform::core::NewGuid();
  // The table gets the digest, while the token itself is kept in bareToken below, where
  // BareValidate and BareLists make the digest from it again.
  b.Run("UPDATE player SET loginToken=@loginToken WHERE id=@id", service::local::LoginTokenDigest(token),
        w->barePlayerId);
  BareStaminaRefresh(b, w->barePlayerId);
  b.Run("COMMIT");
  w->bareToken = token;
  return ok;
}

// Goes through a registration statement by statement, including look-ups that find nothing for a
// new player. Leaving those out would make the loop do less work than the operation it stands
// beside.
bool BareRegister(World* w) {
  Bare& b = *w->bare;
  const std::string username = "bare-" + std::to_string(w->next++);
  b.Run("BEGIN IMMEDIATE");
  b.Run("SELECT COUNT(*) FROM playerAuth WHERE type=@type AND username=@username", "NORMAL", username);
  const std::string id = platform::core::NewGuid();
  // Hashed inside the transaction, so its cost is part of the timed turn, as it is for the
  // service.
  const std::string hash = service::local::HashPassword("secret", PasswordHashSettings::TestSpeed());
  b.Run("INSERT INTO playerAuth (id, playerId, type, username, password) VALUES (@id, @playerId, @type, "
        "@username, @password)",
        id + "_NORMAL", id, "NORMAL", username, hash);
  const std::string token = platform::core::NewGuid();
  // Each balance starts as a row with 0, and the start amounts follow as separate updates: 100
  // GOLD and 5 GEM.
  for (const char* currency : {"GOLD", "GEM"}) {
    b.Run("SELECT * FROM playerCurrency WHERE playerId=@playerId AND dataId=@dataId LIMIT 1", id, currency);
    b.Run("INSERT INTO playerCurrency (id, playerId, dataId, amount, purchasedAmount) VALUES (@id, @playerId, "
          "@dataId, @amount, @purchasedAmount)",
          id + "_" + currency, id, currency, 0, 0);
  }
  b.Run("UPDATE playerCurrency SET amount=@amount WHERE id=@id", 100, id + "_GOLD");
  b.Run("UPDATE playerCurrency SET amount=@amount WHERE id=@id", 5, id + "_GEM");
  // These five deletes match no rows, because the id was made a moment ago.
  b.Run("DELETE FROM playerClearStage WHERE playerId=@playerId", id);
  b.Run("DELETE FROM playerFormation WHERE playerId=@playerId", id);
  b.Run("DELETE FROM playerItem WHERE playerId=@playerId", id);
  b.Run("DELETE FROM playerStamina WHERE playerId=@playerId", id);
  b.Run("DELETE FROM playerUnlockItem WHERE playerId=@playerId", id);
  // Looks for a stack with room. With a limit of 1 that means an amount below 1, so the start
  // character gets a row of its own.
  b.Run("SELECT * FROM playerItem WHERE playerId=@playerId AND dataId=@dataId AND amount<@amount", id, "HERO", 1);
  const std::string itemId = platform::core::NewGuid();
  b.Run("INSERT INTO playerItem (id, playerId, dataId, amount, exp, equipItemId, equipPosition) VALUES (@id, "
        "@playerId, @dataId, @amount, @exp, @equipItemId, @equipPosition)",
        itemId, id, "HERO", 1, 0, "", "");
  b.Run("SELECT * FROM playerUnlockItem WHERE playerId=@playerId AND dataId=@dataId LIMIT 1", id, "HERO");
  // The line break and spaces are mere white space to SQLite but part of the text that Run looks
  // up; BareGrant spells it the same way and so shares the statement.
  b.Run("INSERT INTO playerUnlockItem (id, playerId, dataId, amount)\r\n                VALUES (@id, @playerId, "
        "@dataId, @amount)",
        id + "_HERO", id, "HERO", 0);
  // Two look-ups come before the insert: whether the character already stands in the formation,
  // and whether position 0 is taken.
  b.Run("SELECT * FROM playerFormation WHERE playerId=@playerId AND dataId=@dataId AND itemId=@itemId", id,
        "STAGE_FORMATION_A", itemId);
  b.Run("SELECT * FROM playerFormation WHERE playerId=@playerId AND dataId=@dataId AND position=@position LIMIT 1", id,
        "STAGE_FORMATION_A", 0);
  b.Run("INSERT INTO playerFormation (id, playerId, dataId, position, itemId)\r\n                VALUES (@id, "
        "@playerId, @dataId, @position, @itemId)",
        id + "_STAGE_FORMATION_A_0", id, "STAGE_FORMATION_A", 0, itemId);
  // The player's row is inserted only at the end, so this update matches no row here.
  b.Run("UPDATE player SET profileName=@profileName, loginToken=@loginToken, exp=@exp, "
        "selectedFormation=@selectedFormation WHERE id=@id",
        "", service::local::LoginTokenDigest(token), 0, "STAGE_FORMATION_A", id);
  b.Run("SELECT * FROM playerStamina WHERE playerId=@playerId AND dataId=@dataId LIMIT 1", id, "STAGE_STAMINA");
  // Inserted empty and then filled to 10 by the update that follows, the same two steps as for the
  // currencies.
  b.Run("INSERT INTO playerStamina (id, playerId, dataId, amount, recoveredTime) VALUES (@id, @playerId, @dataId, "
        "@amount, @recoveredTime)",
        id + "_STAGE_STAMINA", id, "STAGE_STAMINA", 0, int64_t{0});
  b.Run("UPDATE playerStamina SET amount=@amount, recoveredTime=@recoveredTime WHERE id=@id", 10,
        platform::core::LocalNowMilliseconds(), id + "_STAGE_STAMINA");
  b.Run("INSERT INTO player (id, profileName, loginToken, exp, selectedFormation) VALUES (@id, @profileName, "
        "@loginToken, @exp, @selectedFormation)",
        id, "", service::local::LoginTokenDigest(token), 0, "STAGE_FORMATION_A");
  b.Run("COMMIT");
  return true;
}

// --- the game operations --------------------------------------------------------
// FinishStage of a won battle with two drops that stack, LevelUpItem feeding ten
// characters, SellItems of twenty pieces of equipment. Each turn first makes what
// the pair uses up: a running battle, or the items on both files.

// A column's integer; 0 for a missing row, so that a failed look-up fails the turn
// instead of the run.
int64_t Number(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// Changes only the current player in the caches; the preferences keep the login that SignIn wrote
// there.
void SignInAs(World* w, const std::string& playerId, const std::string& token) {
  auto current = std::make_shared<player::Player>(w->content.get());
  current->id = playerId;
  current->loginToken = token;
  w->caches->SetCurrentPlayer(current);
}

// Writes straight to the service's storage and returns the new ids, so making the items costs no
// service operation.
std::vector<std::string> InsertOurItems(World* w, const std::string& playerId, const char* dataId, int count) {
  std::vector<std::string> ids;
  const std::string failure =
      w->service->Storage().Transact(service::local::TransactionKind::Write, [&](RecordTransaction& records) {
        StorageTransaction txn(records, *w->content);
        // Starting from an empty list keeps the ids right even if the function should run more
        // than once.
        ids.clear();
        for (int i = 0; i < count; ++i) {
          player::PlayerItem item(w->content.get());
          item.id = platform::core::NewGuid();
          item.playerId = playerId;
          item.dataId = dataId;
          txn.InsertItem(item);
          ids.push_back(item.id);
        }
        return true;
      });
  if (!failure.empty()) Die("items could not be made");
  return ids;
}

std::vector<std::string> InsertBareItems(Bare& b, const std::string& playerId, const char* dataId, int count) {
  std::vector<std::string> ids;
  // One transaction for the whole batch, so the preparation pays for one commit and not for one
  // per item.
  b.Run("BEGIN IMMEDIATE");
  for (int i = 0; i < count; ++i) {
    ids.push_back(platform::core::NewGuid());
    b.Run("INSERT INTO playerItem (id, playerId, dataId, amount, exp, equipItemId, equipPosition) VALUES (@id, "
          "@playerId, @dataId, @amount, @exp, @equipItemId, @equipPosition)",
          ids.back(), playerId, dataId, 1, 0, "", "");
  }
  b.Run("COMMIT");
  return ids;
}

// Gives both sides a running battle. The service starts a real one as the stage player, while the
// bare loop only needs the row that its session look-up will find.
void PrepareFinishStage(World* w) {
  SignInAs(w, w->ours.stagePlayer, w->ours.stageToken);
  // If the start fails, the session stays empty and the old one isn't sent again.
  w->ours.session.clear();
  w->service->Call(op::StartStage{.stageDataId = "BENCH_STAGE"},
                   [&](const service::StartStageResult& r) { w->ours.session = r.session; });
  w->theirs.session = platform::core::NewGuid();
  // Without a BEGIN this insert commits by itself, before the timed turn. The two zeros are
  // overwritten by the result and rating in BareFinishStage.
  w->bare->Run(
      "INSERT INTO playerBattle (id, playerId, dataId, session, battleResult, rating) VALUES (@id, @playerId, "
      "@dataId, @session, @battleResult, @rating)",
      platform::core::NewGuid(), w->theirs.stagePlayer, "BENCH_STAGE", w->theirs.session, 0, 0);
}

bool ServiceFinishStage(World* w) {
  bool ok = false;
  w->service->Call(op::FinishStage{.session = w->ours.session,
                                   .battleResult = service::BaseGameService::BATTLE_RESULT_WIN,
                                   .deadCharacters = 0},
                   [&](const service::FinishStageResult& r) { ok = r.rewardItems.size() >= 2; });
  return ok;
}

// The granting rule's statements: top up the stack that is not full, then a new
// stack for the rest with its unlock record.
void BareGrant(Bare& b, const std::string& playerId, const char* dataId) {
  // From no stack, the first grant inserts 3 and the next 32 raise it to 99. The 34th finds no
  // stack below 99 and inserts a new one.
  int remaining = kDropAmount;
  if (b.Run("SELECT * FROM playerItem WHERE playerId=@playerId AND dataId=@dataId AND amount<@amount", playerId,
            dataId, kDropMaxStack) > 0) {
    // Both columns are copied out of the last row: 0 is the stack's id, 3 its amount.
    const std::string stackId = b.Column(0);
    const int have = static_cast<int>(Number(b.Column(3)));
    // Takes what fits. At 96 all 3 go in and nothing remains; at 98 only 1 would, leaving 2 for a
    // new stack.
    const int taken = std::min(kDropMaxStack - have, remaining);
    remaining -= taken;
    b.Run("UPDATE playerItem SET playerId=@playerId, dataId=@dataId, amount=@amount, exp=@exp, "
          "equipItemId=@equipItemId, equipPosition=@equipPosition WHERE id=@id",
          playerId, dataId, have + taken, 0, "", "", stackId);
  }
  // The usual end: the drop fitted, and neither a new stack nor an unlock record is needed.
  if (remaining == 0) return;
  b.Run("INSERT INTO playerItem (id, playerId, dataId, amount, exp, equipItemId, equipPosition) VALUES (@id, "
        "@playerId, @dataId, @amount, @exp, @equipItemId, @equipPosition)",
        platform::core::NewGuid(), playerId, dataId, remaining, 0, "", "");
  // Runs for each new stack but inserts only for the first, since the record is found from then
  // on.
  if (b.Run("SELECT * FROM playerUnlockItem WHERE playerId=@playerId AND dataId=@dataId LIMIT 1", playerId, dataId) ==
      0) {
    b.Run("INSERT INTO playerUnlockItem (id, playerId, dataId, amount)\r\n                VALUES (@id, @playerId, "
          "@dataId, @amount)",
          playerId + "_" + dataId, playerId, dataId, 0);
  }
}

// The order matters because columns are read from the last row: each value is taken before the
// next SELECT replaces it.
bool BareFinishStage(World* w) {
  Bare& b = *w->bare;
  const std::string& id = w->theirs.stagePlayer;
  const std::string soft = w->content->softCurrency.id;
  b.Run("BEGIN IMMEDIATE");
  bool ok = b.Run("SELECT * FROM player WHERE id=@playerId AND loginToken=@loginToken", id,
                  service::local::LoginTokenDigest(w->theirs.stageToken)) == 1;
  // Columns 3 and 4 of player are exp and selectedFormation; a won battle adds 1 to the exp.
  const int64_t exp = Number(b.Column(3)) + 1;
  const std::string formation = b.Column(4);
  // With a failed token check the battle isn't looked up, and the turn is reported as failed at
  // the end.
  ok = ok && b.Run("SELECT * FROM playerBattle WHERE playerId=@playerId AND session=@session", id,
                   w->theirs.session) == 1;
  // Column(0) is the battle's id from the SELECT just above. It can be bound directly because an
  // UPDATE returns no rows and so leaves the bound string alone.
  b.Run("UPDATE playerBattle SET battleResult=@battleResult, rating=@rating WHERE id=@id", 2, 3, b.Column(0));
  b.Run("UPDATE player SET exp=@exp WHERE id=@playerId", exp, id);
  b.Run("SELECT itemId FROM playerFormation WHERE playerId=@playerId AND dataId=@dataId", id, formation);
  // Copied, unlike the battle's id, because the SELECT that follows binds it and would overwrite
  // the last row while stepping.
  const std::string member = b.Column(0);  // the one start character
  b.Run("SELECT * FROM playerItem WHERE id=@id", member);
  // Column 4 of playerItem is exp, after id, playerId, dataId and amount.
  b.Run("UPDATE playerItem SET exp=@exp WHERE id=@id", Number(b.Column(4)) + 30, member);
  b.Run("SELECT * FROM playerCurrency WHERE playerId=@playerId AND dataId=@dataId LIMIT 1", id, soft);
  // The row's id is built from the player and currency, as registration builds it, so the row read
  // above is the one updated.
  b.Run("UPDATE playerCurrency SET amount=@amount WHERE id=@id", Number(b.Column(3)) + 15, id + "_" + soft);
  for (const char* drop : {"DUST", "SHARD"}) BareGrant(b, id, drop);
  // Only the player's first win inserts the clear record; later turns find it and pay just for the
  // look-up.
  if (b.Run("SELECT * FROM playerClearStage WHERE playerId=@playerId AND dataId=@dataId LIMIT 1", id,
            "BENCH_STAGE") == 0) {
    b.Run("INSERT INTO playerClearStage (id, playerId, dataId, bestRating)\r\n                VALUES (@id, "
          "@playerId, @dataId, @bestRating)",
          id + "_BENCH_STAGE", id, "BENCH_STAGE", 3);
  }
  b.Run("COMMIT");
  return ok;
}

void PrepareLevelUp(World* w) {
  // The sign-in stays in force for the timed call, which acts as the current player.
  SignInAs(w, w->ours.itemsPlayer, w->ours.itemsToken);
  w->ours.items = InsertOurItems(w, w->ours.itemsPlayer, "FODDER", kLevelUpMaterials);
  // The same kind and number of items on the bare loop's file, under its own items player.
  w->theirs.items = InsertBareItems(*w->bare, w->theirs.itemsPlayer, "FODDER", kLevelUpMaterials);
}

void PrepareSell(World* w) {
  SignInAs(w, w->ours.itemsPlayer, w->ours.itemsToken);
  // GEAR where the level-up uses FODDER; the items belong to the same player and are gone again
  // after the sale.
  w->ours.items = InsertOurItems(w, w->ours.itemsPlayer, "GEAR", kSoldItems);
  w->theirs.items = InsertBareItems(*w->bare, w->theirs.itemsPlayer, "GEAR", kSoldItems);
}


bool ServiceLevelUp(World* w) {
  bool ok = false;
  w->service->Call(op::LevelUpItem{.itemId = w->ours.target, .materials = OneOfEach(w->ours.items)},
                   [&](const service::ItemResult& r) {
                     // The call counts only if it used up all ten materials.
                     ok = r.deleteItemIds.size() == static_cast<size_t>(kLevelUpMaterials);
                   });
  return ok;
}

bool ServiceSell(World* w) {
  bool ok = false;
  w->service->Call(op::SellItems{.items = OneOfEach(w->ours.items)}, [&](const service::ItemResult& r) {
    // Likewise, a sale that removed fewer than the twenty pieces fails the turn.
    ok = r.deleteItemIds.size() == static_cast<size_t>(kSoldItems);
  });
  return ok;
}

// The token check and the rows the in-use checks read: the player's formation
// positions and items.
bool BareItemsPlayer(Bare& b, World* w) {
  const std::string& id = w->theirs.itemsPlayer;
  bool ok = b.Run("SELECT * FROM player WHERE id=@playerId AND loginToken=@loginToken", id,
                  service::local::LoginTokenDigest(w->theirs.itemsToken)) == 1;
  b.Run("SELECT * FROM playerFormation WHERE playerId=@playerId", id);
  // Reads all the player's items. Each turn deletes the ones made for it, so this list doesn't
  // grow as the benchmark runs.
  b.Run("SELECT * FROM playerItem WHERE playerId=@playerId", id);
  return ok;
}

bool BareLevelUp(World* w) {
  Bare& b = *w->bare;
  const std::string& id = w->theirs.itemsPlayer;
  const std::string soft = w->content->softCurrency.id;
  b.Run("BEGIN IMMEDIATE");
  // Done before the currency is read, since its SELECTs replace the last row and Column(3) below
  // must be the amount.
  const bool ok = BareItemsPlayer(b, w);
  b.Run("SELECT * FROM playerCurrency WHERE playerId=@playerId AND dataId=@dataId LIMIT 1", id, soft);
  // One unit for each material: the first turn takes 1,000,000,000 to 999,999,990.
  b.Run("UPDATE playerCurrency SET amount=@amount WHERE id=@id", Number(b.Column(3)) - kLevelUpMaterials,
        id + "_" + soft);
  // The exp rises by 100 for each step of the counter, so the row is written with a new value each
  // time: a counter at 0 gives 100, then 200.
  b.Run("UPDATE playerItem SET playerId=@playerId, dataId=@dataId, amount=@amount, exp=@exp, "
        "equipItemId=@equipItemId, equipPosition=@equipPosition WHERE id=@id",
        id, "FODDER", 1, static_cast<int64_t>(++w->next) * 100, "", "", w->theirs.target);
  // One DELETE for each id through the same prepared statement, all inside the one transaction.
  for (const std::string& material : w->theirs.items) b.Run("DELETE FROM playerItem WHERE id=@id", material);
  b.Run("COMMIT");
  return ok;
}

bool BareSell(World* w) {
  Bare& b = *w->bare;
  const std::string& id = w->theirs.itemsPlayer;
  const std::string soft = w->content->softCurrency.id;
  b.Run("BEGIN IMMEDIATE");
  bool ok = b.Run("SELECT * FROM player WHERE id=@playerId AND loginToken=@loginToken", id,
                  service::local::LoginTokenDigest(w->theirs.itemsToken)) == 1;
  b.Run("SELECT * FROM playerCurrency WHERE playerId=@playerId AND dataId=@dataId LIMIT 1", id, soft);
  // Three for each piece, 60 in all. It is worked out here because the two SELECTs below overwrite
  // the currency row.
  const int64_t amount = Number(b.Column(3)) + 3 * kSoldItems;
  b.Run("SELECT * FROM playerFormation WHERE playerId=@playerId", id);
  b.Run("SELECT * FROM playerItem WHERE playerId=@playerId", id);
  // Written after the in-use rows have been read, so the reads come before the first change.
  b.Run("UPDATE playerCurrency SET amount=@amount WHERE id=@id", amount, id + "_" + soft);
  for (const std::string& item : w->theirs.items) b.Run("DELETE FROM playerItem WHERE id=@id", item);
  b.Run("COMMIT");
  return ok;
}

// Pairs a service operation with its bare counterpart. Both get the same World and return false on
// failure.
struct Op {
  const char* name;
  bool (*service)(World*);
  bool (*bare)(World*);
  // Untimed, before each turn: what the next pair of operations uses up.
  void (*prepare)(World*) = nullptr;
};

// The service and the bare loop take turns, one operation each, so that a
// change in the machine's load between them does not bend the ratio.
void ServiceBesideBare(benchmark::State& state, World* w, Op op) {
  // A benchmark that ran earlier may have left the stage or items player current.
  SignIn(w);
  using Clock = std::chrono::steady_clock;
  Clock::duration service{}, bare{};
  // Whichever runs first meets the other connection's last write; taking turns at
  // going first spreads that cost evenly.
  bool serviceFirst = true;
  // Adds the time of a failed run too, but such a run ends the loop and marks the benchmark as
  // failed.
  auto timed = [](auto&& run, Clock::duration& total) {
    const auto start = Clock::now();
    const bool ok = run();
    total += Clock::now() - start;
    return ok;
  };
  for (auto _ : state) {
    // Outside both timed spans and done for the pair at once, so neither side's clock sees the
    // making of items or battles.
    if (op.prepare) op.prepare(w);
    auto ourOp = [&] { return op.service(w); };
    auto bareOp = [&] { return op.bare(w); };
    bool ours, theirs;
    // Unlike a joined condition, both sides run even if the first fails; the results are tested
    // together below.
    if (serviceFirst) {
      ours = timed(ourOp, service);
      theirs = timed(bareOp, bare);
    } else {
      theirs = timed(bareOp, bare);
      ours = timed(ourOp, service);
    }
    serviceFirst = !serviceFirst;
    if (!ours || !theirs) {
      state.SkipWithError("an operation failed");
      break;
    }
  }
  // A login renews the token: later runs sign in with the new one.
  SignIn(w);
  const double n = static_cast<double>(state.iterations());
  // Iterations over summed seconds: 1,000 turns with 0.2 s spent in the service give 5,000 per
  // second.
  state.counters["service_per_second"] = n / std::chrono::duration<double>(service).count();
  state.counters["bare_per_second"] = n / std::chrono::duration<double>(bare).count();
}

// --- limits -------------------------------------------------------------------

void AppendAndSync(benchmark::State& state, World* w) {
  const std::string path = (w->folder / "append.bin").string();
  // O_APPEND puts each block at the end, so the file grows with each write and its new size has to
  // reach the disk as well.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) Die("append file");
  std::string block(4096, 'q');
  for (auto _ : state) {
    // A short write ends the run just like an error, as the rate holds only for whole blocks.
    if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) Die("append");
    if (fdatasync(fd) != 0) Die("fdatasync");
  }
  close(fd);
  // The next repetition thus starts with an empty file again.
  std::filesystem::remove(path);
  // Gives the items_per_second counter, which rate() in main reads when no other is named.
  state.SetItemsProcessed(state.iterations());
}

void PasswordHash(benchmark::State& state, PasswordHashSettings cost) {
  // HashPassword is called anew each time; handing its result on keeps the compiler from dropping
  // the work.
  for (auto _ : state) benchmark::DoNotOptimize(service::local::HashPassword("secret", cost));
  state.SetItemsProcessed(state.iterations());
}

class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The median of the repetitions: a shared machine makes single runs jumpy.
    for (const auto& run : runs) {
      // Plain runs pass as well. The two hash benchmarks have no repetitions and so no median, and
      // their single run is what gets recorded.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      // The key joins the registered name and the counter, such as FULL/Login#bare_per_second.
      for (const auto& [counter, value] : run.counters) rates[run.run_name.function_name + "#" + counter] = value.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Informational lines of every call would measure the console, not the service.
  platform::core::ConfigureLog({.file = {}, .toStderr = true, .minLevel = platform::core::LogLevel::Warning});
  const support::TempFolder folder("service-bench", BenchFolderParent());
  // Has to be set before the first MakeWorld, which puts its folder below it.
  benchFolder = folder.path();

  // The first four use nothing up and leave prepare null.
  const Op ops[] = {{"ValidateLoginToken", ServiceValidate, BareValidate},
                    {"SevenLists", ServiceLists, BareLists},
                    {"Login", ServiceLogin, BareLogin},
                    {"Register", ServiceRegister, BareRegister},
                    {"FinishStage+drops", ServiceFinishStage, BareFinishStage, PrepareFinishStage},
                    {"LevelUpItem/10", ServiceLevelUp, BareLevelUp, PrepareLevelUp},
                    {"SellItems/20", ServiceSell, BareSell, PrepareSell}};
  const std::pair<Synchronous, const char*> modes[] = {{Synchronous::Normal, "NORMAL"}, {Synchronous::Full, "FULL"}};
  for (const auto& [mode, modeName] : modes) {
    // Kept in the map for the clean-up at the end, while the benchmarks registered below hold the
    // same pointer.
    World* w = worlds[mode] = MakeWorld(mode);
    const std::string prefix = std::string(modeName) + "/";
    // Real time: a durable commit waits for the disk, not the processor.
    auto timed = [](benchmark::internal::Benchmark* b) {
      // Three repetitions of at least 0.3 s each, of which only the aggregates are reported.
      b->MinTime(0.3)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
    };
    // Registered once per mode on that mode's folder, so that the limit is measured on the same
    // disk as the operations beside it.
    timed(benchmark::RegisterBenchmark((prefix + "append+fdatasync").c_str(), AppendAndSync, w));
    for (const Op& op : ops) timed(benchmark::RegisterBenchmark((prefix + op.name).c_str(), ServiceBesideBare, w, op));
  }
  // Outside the loop over the modes, because hashing touches neither database file.
  benchmark::RegisterBenchmark("hash/test-speed", PasswordHash, PasswordHashSettings::TestSpeed())->UseRealTime();
  benchmark::RegisterBenchmark("hash/interactive", PasswordHash, PasswordHashSettings::Interactive())->UseRealTime();

  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  auto rate = [&](const std::string& name, const char* counter = "items_per_second") {
    auto it = reporter.rates.find(name + "#" + counter);
    // Gives 0 for a benchmark that was filtered out or failed, so that the tables below can leave
    // it out.
    return it == reporter.rates.end() ? 0.0 : it->second;
  };
  std::printf("\n%-34s %14s %22s %7s %20s\n", "operation", "service", "bare SQLite loop", "ratio", "append+fdatasync");
  for (const auto& [mode, modeName] : modes) {
    // One limit per mode, repeated in each of its rows so that it can be read beside the
    // operation.
    const double sync = rate(std::string(modeName) + "/append+fdatasync");
    for (const Op& op : ops) {
      const double ours = rate(std::string(modeName) + "/" + op.name, "service_per_second");
      const double bare = rate(std::string(modeName) + "/" + op.name, "bare_per_second");
      // Skips rows without a measurement and keeps the ratio from dividing by zero.
      if (ours == 0 || bare == 0) continue;
      std::printf("%-34s %10.0f op/s %18.0f op/s %7.2f %16.0f /s\n",
                  (std::string(op.name) + " (SQLite, " + modeName + ")").c_str(), ours, bare, ours / bare, sync);
    }
  }
  for (const char* cost : {"test-speed", "interactive"}) {
    const double hashes = rate(std::string("hash/") + cost);
    // The padding makes up for the length of the name: 7 spaces after test-speed, 6 after
    // interactive. The time is 1000 over the rate, so 50 hashes per second print as 20.00 ms.
    if (hashes > 0)
      std::printf("password hash (%s)%*s %10.0f /s   %.2f ms each\n", cost, static_cast<int>(17 - std::strlen(cost)),
                  "", hashes, 1000.0 / hashes);
  }
  std::printf("SevenLists is one round of the seven list operations a sign-in sends.\n");
  std::printf("FinishStage+drops wins a stage with two stacking drops; LevelUpItem/10 feeds 10 characters to one;\n"
              "SellItems/20 sells 20 pieces of equipment. What each pair uses up is made before its turn, untimed.\n");

  // Closes both database files before main returns and the temporary folder, declared earlier, is
  // destroyed.
  for (auto& [mode, w] : worlds) {
    w->bare.reset();
    w->service.reset();
    delete w;
  }
  benchmark::Shutdown();
  return 0;
}
