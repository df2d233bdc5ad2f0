// qelvar-server admin on the store of a running server: a player looked up by
// id or user name without their credentials, balances changed with a ledger
// line and never below 0, and a player deleted with every record that names
// them while their friend and their purchases' keys stay.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "player/record_kind.h"
#include "server/server_records.h"
#include "server_fixture.h"

namespace qelvar::server::testing {
namespace {

using nlohmann::json;

// What one run of the command gave back. Tests look at the status first and then read the text, as
// JSON when the run succeeded or as an error code when it was refused.
struct AdminRun {
  // The exit status, or -1 when the shell did not exit normally. The tests expect 0 for done, 2
  // for a deletion that was not confirmed and 3 for an unknown player or a refused change.
  int status;
  std::string out;
};

// The admin command on the shared server's store; its output (standard error
// after standard output). The arguments are the test's own.
AdminRun Admin(const std::string& arguments) {
  // The line is run by a shell, so arguments may bring their own quotes, as --note and --user do
  // below. The timeout turns a hanging command into a failing status instead of a stuck test.
  const std::string command = std::string("timeout 60 ") + QELVAR_SERVER_PROGRAM + " admin " + arguments +
                              " --content '" + QELVAR_CONTENT_DIR + "' --database '" +
                              SharedServer().Store().Database() + "' 2>&1";
  std::FILE* out = ::popen(command.c_str(), "r");
  std::string text;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
  // The output is read to its end first, so the command cannot block on a full pipe while pclose
  // waits for it. The result is a wait status that has to be decoded before use.
  const int status = ::pclose(out);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// Asks the store directly, past the server, so the checks see what is really stored.
int64_t Count(const std::string& sql) { return QueryNumber(SharedServer().Store(), sql); }

TEST(Admin, APlayerIsFoundByIdOrUserNameWithoutCredentials) {
  HttpClient client(SharedServer().Port());
  const TestPlayer player = Register(client);
  const AdminRun byId = Admin("player --player " + player.userId);
  ASSERT_EQ(byId.status, 0) << byId.out;
  // The single quotes carry the white space through the shell to the command.
  const AdminRun byName = Admin("player --user '  " + player.userName + " '");
  EXPECT_EQ(byName.out, byId.out) << "user names compare as at sign-in";
  // With exceptions off, bad JSON gives a value that is not an object, and the assertion can print
  // the text. As standard error is mixed in, a stray message there also fails here.
  const json shown = json::parse(byId.out, nullptr, false);
  ASSERT_TRUE(shown.is_object()) << byId.out;
  EXPECT_EQ(shown["player"]["id"], player.userId);
  EXPECT_EQ(shown["serverAccount"][0]["userName"], player.userName);
  EXPECT_EQ(shown["playerCurrency"].size(), 2u);
  EXPECT_EQ(shown["serverSession"].size(), 1u);
  // The first two are field names; the third is how an encoded Argon2id hash begins, so a hash
  // shown under another name is caught too.
  for (const char* secret : {"passwordHash", "loginToken", "$argon2id"}) {
    EXPECT_EQ(byId.out.find(secret), std::string::npos) << secret;
  }
  EXPECT_EQ(Admin("player --user nobody-at-all").status, 3);
}

TEST(Admin, BalancesChangeWithALedgerLineAndATakeBeyondTheBalanceIsRefused) {
  HttpClient client(SharedServer().Port());
  const TestPlayer player = Register(client);
  EXPECT_EQ(Admin("grant --player " + player.userId + " --currency GOLD --amount 250 --note 'ticket 7'").status, 0);
  // The player holds 50 GEM, so 51 is one too many. Taking exactly 50 afterwards must work and
  // leave 0, which also shows that the refused take removed nothing.
  const AdminRun refused = Admin("take --player " + player.userId + " --currency GEM --amount 51");
  EXPECT_EQ(refused.status, 3) << refused.out;
  EXPECT_NE(refused.out.find("ERROR_NOT_ENOUGH_HARD_CURRENCY"), std::string::npos) << refused.out;
  EXPECT_EQ(Admin("take --player " + player.userId + " --currency GEM --amount 50").status, 0);
  // The running server sees the change.
  const json currencies = ScriptData(Event(client, player.token, "GetCurrencyList"))["list"];
  // The start amount of 1500 plus the granted 250.
  EXPECT_EQ(currencies[0]["amount"], 1750);
  EXPECT_EQ(currencies[1]["amount"], 0);
  // The ledger keeps the signed change and the balance after it. A note follows "admin: " in the
  // reason; without one the reason is plain "admin", as in the next check.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM playerCurrencyChange WHERE playerId='" + player.userId +
                  "' AND reason='admin: ticket 7' AND change=250 AND balance=1750"),
            1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM playerCurrencyChange WHERE playerId='" + player.userId +
                  "' AND reason='admin' AND change=-50 AND balance=0"),
            1);
  // Items are granted by data id but taken by the id of the single item, which has to be read from
  // the answer to the grant.
  const AdminRun granted = Admin("grant --player " + player.userId + " --item KNIGHT --amount 1");
  ASSERT_EQ(granted.status, 0) << granted.out;
  const std::string knight = json::parse(granted.out)["createItems"][0]["id"];
  EXPECT_EQ(Admin("take --player " + player.userId + " --item-id " + knight).status, 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM playerItem WHERE id='" + knight + "'"), 0);
}

// First leaves traces of the player in many places: a friendship, a played stage, a keyed request,
// a failed login and a purchase. Without them the search after the deletion would pass with
// nothing to find.
TEST(Admin, ADeletedPlayerLeavesNoRecordThatNamesThem) {
  HttpClient client(SharedServer().Port());
  const TestPlayer gone = Register(client);
  const TestPlayer friendly = Register(client);
  ASSERT_EQ(ScriptData(Event(client, gone.token, "FriendRequest", {{"targetPlayerId", friendly.userId}})).value("error", ""), "");
  ASSERT_EQ(ScriptData(Event(client, friendly.token, "FriendAccept", {{"targetPlayerId", gone.userId}})).value("error", ""), "");
  const json started = ScriptData(Event(client, gone.token, "StartStage", {{"stageDataId", "STAGE_1_1"}}));
  ScriptData(Event(client, gone.token, "FinishStage", {{"session", started["session"]}, {"battleResult", 2}, {"deadCharacters", 0}},
                   {{"Idempotency-Key", "finish-1"}}));
  ASSERT_EQ(client.Post("/v1/auth/login", {{"userName", gone.userName}, {"password", "wrong"}}).status, 401);
  // Written straight into the store, so no real receipt is needed. The row's id contains the user
  // id, which is why the search below has to skip that column.
  Execute(SharedServer().Store(), "INSERT INTO serverPurchase (id, playerId, productId, grantedAt) VALUES ('google:token-" +
                                      gone.userId + "', '" + gone.userId + "', 'gems_small', 1)");

  // The next run succeeds, so this refused one must have left the player in place.
  EXPECT_EQ(Admin("delete-player --player " + gone.userId).status, 2) << "not without --yes";
  const AdminRun deleted = Admin("delete-player --player " + gone.userId + " --yes");
  ASSERT_EQ(deleted.status, 0) << deleted.out;

  // No text of any table names them, whatever the record.
  for (const player::RecordKind* kind : ServerTables()) {
    // The columns come from the server's own table descriptions, so a text field added to a listed
    // table is searched without a change here. LIKE with % on both sides also finds an id buried
    // in a longer text.
    for (const player::FieldDescriptor& field : kind->fields) {
      // A field that is not stored has no column to query.
      if (!field.Stored() || field.kind != player::FieldKind::Text) continue;
      if (std::string_view(kind->table) == "serverPurchase" && std::string_view(field.name) == "id") continue;
      EXPECT_EQ(Count(std::string("SELECT COUNT(*) FROM ") + kind->table + " WHERE " + field.name + " LIKE '%" +
                      gone.userId + "%'"),
                0)
          << kind->table << "." << field.name;
    }
  }
  // Failures are kept under the user name, not the user id, so the search above would miss them.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM serverLoginFailure WHERE accountId='user:" + gone.userName + "'"), 0);
  // The receipt stays granted, for nobody.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM serverPurchase WHERE id='google:token-" + gone.userId + "' AND playerId=''"), 1);
  EXPECT_EQ(Event(client, gone.token, "GetItemList").status, 401);
  EXPECT_TRUE(ScriptData(Event(client, friendly.token, "GetFriendList"))["list"].empty());
  // The friend loses the friendship but keeps both currencies.
  EXPECT_EQ(ScriptData(Event(client, friendly.token, "GetCurrencyList"))["list"].size(), 2u);
}

}  // namespace
}  // namespace qelvar::server::testing
