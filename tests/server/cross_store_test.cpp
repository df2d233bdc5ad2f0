// One seeded run of random game operations through the server on SQLite and on
// PostgreSQL (the script the rules' equivalence run draws from): after every
// event both servers give the same status and the same script data, and they
// end with the same player state and the same currency ledger. Ids are random
// on each side: answers are compared with every GUID renamed by its first
// appearance on that side, and arguments name records by those names. Both
// servers draw their rewards from sources with the same seed (one writer each)
// and read the same manual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "data/game_database.h"
#include "platform/core/clock.h"
#include "platform/core/guid.h"
#include "server_fixture.h"
#include "service/described.h"
#include "service/wire/event_codec.h"
#include "support/random_operations.h"
#include "support/small_game.h"

namespace qelvar::server::testing {
namespace {

using nlohmann::json;
using namespace qelvar::service;

constexpr uint64_t kRuleSeed = 515151;
constexpr unsigned kScriptSeed = 20261224;
constexpr int kOperations = 500;
constexpr int kAccounts = 3;
constexpr size_t kGuidLength = 36;

// One server with its own store, clock and names for the GUIDs it hands out.
struct Side {
  Side(StoreKind kind, const data::GameDatabase& game)
      : db(kind), clock(platform::core::MillisecondsFromCivil(2026, 5, 1, 12)) {
    GameServerSettings settings = TestSettings();
    settings.rulesSeed = kRuleSeed;
    settings.playerLimit = {1e6, 1e6};
    server = std::make_unique<GameServer>(settings, game, db.Open(settings.http.threads, 5000, /*writers=*/1), &clock);
    std::string error;
    if (!server->Start(error)) throw std::runtime_error(error);
    client = std::make_unique<HttpClient>(server->Port());
  }

  // Text with every GUID in it replaced by its name on this side.
  std::string Canon(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
      if (i + kGuidLength <= text.size() && platform::core::IsGuid(std::string_view(text).substr(i, kGuidLength))) {
        const std::string guid = text.substr(i, kGuidLength);
        auto [it, added] = named.try_emplace(guid, "#" + std::to_string(named.size()));
        if (added) real[it->second] = guid;
        out += it->second;
        i += kGuidLength;
      } else {
        out += text[i++];
      }
    }
    return out;
  }
  json Canon(const json& value) {
    if (value.is_string()) return Canon(value.get<std::string>());
    if (value.is_array()) {
      json out = json::array();
      for (const json& entry : value) out.push_back(Canon(entry));
      return out;
    }
    if (value.is_object()) {
      json out = json::object();
      for (const auto& [key, entry] : value.items()) out[Canon(key)] = Canon(entry);
      return out;
    }
    return value;
  }
  std::string Real(const std::string& name) const {
    auto it = real.find(name);
    return it == real.end() ? name : it->second;
  }

  TestDatabase db;
  platform::core::ManualClock clock;
  std::unique_ptr<GameServer> server;
  std::unique_ptr<HttpClient> client;
  std::map<std::string, std::string> named, real;
  std::vector<std::string> tokens;  // by account
};

class CrossStore : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = support::MakeSmallGame();
    support::AddSmallGameContent(*game_);
    sides_[0] = std::make_unique<Side>(StoreKind::Sqlite, *game_);
    sides_[1] = std::make_unique<Side>(StoreKind::Postgres, *game_);
  }

  // The operation with the run's names made that side's ids.
  template <class Op>
  static Op OnSide(Op call, const Side& side) {
    ForEachMember(call, [&](const char*, auto& value) {
      using Value = std::decay_t<decltype(value)>;
      if constexpr (std::is_same_v<Value, std::string>) {
        value = side.Real(value);
      } else if constexpr (std::is_same_v<Value, ItemAmounts>) {
        ItemAmounts real;
        for (const auto& [id, amount] : value) real[side.Real(id)] = amount;
        value = std::move(real);
      }
    });
    return call;
  }

  // Sends request(side) to both servers; the same status and renamed body, or a failure.
  bool Both(const std::string& what, const std::function<Answer(Side&)>& request, json* sqliteBody = nullptr) {
    std::string texts[2];
    int statuses[2];
    for (int i = 0; i < 2; ++i) {
      const Answer answer = request(*sides_[i]);
      statuses[i] = answer.status;
      const json body = answer.Json();
      texts[i] = sides_[i]->Canon(body).dump();
      if (i == 0 && sqliteBody) *sqliteBody = body;
    }
    if (statuses[0] == statuses[1] && texts[0] == texts[1]) return true;
    ADD_FAILURE() << "step " << step_ << " (" << what << ", script seed " << kScriptSeed << ") differs:\n  SQLite ("
                  << statuses[0] << "):     " << texts[0] << "\n  PostgreSQL (" << statuses[1] << "): " << texts[1];
    return false;
  }

  Answer EventOf(Side& side, int account, const AnyOperation& operation) {
    return Event(*side.client, side.tokens[static_cast<size_t>(account)], wire::TargetOf(operation),
                 wire::EventData(operation));
  }

  // Teaches the script what an answer (of the SQLite side) names.
  void Learn(const AnyOperation& operation, const support::ScriptAccount& as, const json& body) {
    std::vector<std::string> warnings;
    const AnyResult result = wire::ReadScriptData(operation, body.value("scriptData", json::object()), game_.get(),
                                                  warnings);
    std::visit([&](const auto& r) { script_.Learn(operation, &as, r, [&](const std::string& id) {
                   return sides_[0]->Canon(id);
                 }); },
               result);
  }

  std::unique_ptr<data::GameDatabase> game_;
  std::unique_ptr<Side> sides_[2];
  support::RandomOperations script_{{.seed = kScriptSeed}};
  int step_ = 0;
};

TEST_F(CrossStore, OneSeededRunGivesTheSameAnswersAndTheSameFinalStateOnSqliteAndPostgres) {
  for (int a = 0; a < kAccounts; ++a) {
    json body;
    const std::string name = "u" + std::to_string(a);
    ASSERT_TRUE(Both("register " + name, [&](Side& side) {
      Answer answer = side.client->Post("/v1/auth/register",
                                        {{"displayName", "player " + name}, {"userName", name}, {"password", "pw"}});
      side.tokens.push_back(answer.Json().value("authToken", ""));
      // Tokens are random on each side: only their form is compared.
      answer.body = json{{"userId", answer.Json().value("userId", "")}}.dump();
      return answer;
    }, &body));
    script_.LearnAccount({name, sides_[0]->Canon(body["userId"].get<std::string>()), "", ""});
    const AnyOperation list = op::GetItemList{};
    ASSERT_TRUE(Both("items of " + name, [&](Side& side) { return EventOf(side, a, list); }, &body));
    Learn(list, script_.Accounts().back(), body);
  }

  for (step_ = 0; step_ < kOperations; ++step_) {
    const int delay = script_.Between(0, 4);
    for (auto& side : sides_) side->clock.Advance(delay * 60'000LL);
    const int account = script_.Between(0, kAccounts - 1);
    const support::ScriptAccount as = script_.Accounts()[static_cast<size_t>(account)];
    const AnyOperation operation = script_.NextGameOperation(&as);
    if (!wire::TargetOf(operation)) continue;  // purchases are not events
    json body;
    const bool same = Both(support::Describe(operation), [&](Side& side) {
      return EventOf(side, account, std::visit([&](const auto& call) { return AnyOperation(OnSide(call, side)); },
                                               operation));
    }, &body);
    ASSERT_TRUE(same);
    Learn(operation, as, body);
  }

  for (int a = 0; a < kAccounts; ++a) {
    for (const AnyOperation& list : {AnyOperation(op::GetItemList{}), AnyOperation(op::GetCurrencyList{}),
                                     AnyOperation(op::GetStaminaList{}), AnyOperation(op::GetFormationList{}),
                                     AnyOperation(op::GetUnlockItemList{}), AnyOperation(op::GetClearStageList{})}) {
      EXPECT_TRUE(Both(std::string("final ") + wire::TargetOf(list), [&](Side& side) { return EventOf(side, a, list); }));
    }
    EXPECT_TRUE(Both("final details", [&](Side& side) {
      return side.client->Post("/v1/account/details", json::object(), side.tokens[static_cast<size_t>(a)]);
    }));
  }
  std::vector<std::string> ledgers[2];
  for (int i = 0; i < 2; ++i) {
    for (const auto& row : QueryRows(sides_[i]->db, "SELECT playerId, dataId, change, balance, reason, createdAt "
                                                    "FROM playerCurrencyChange")) {
      std::string line;
      for (const std::string& cell : row) line += sides_[i]->Canon(cell) + " ";
      ledgers[i].push_back(line);
    }
    std::sort(ledgers[i].begin(), ledgers[i].end());
  }
  EXPECT_GT(ledgers[0].size(), static_cast<size_t>(2 * kAccounts));
  EXPECT_EQ(ledgers[0], ledgers[1]);
}

}  // namespace
}  // namespace qelvar::server::testing
