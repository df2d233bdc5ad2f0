// The SQL storage on a real file: tables as stored files expect them, the
// settings, one transaction per operation, and failures that become one error
// code and a log line.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <functional>
#include <thread>

#include "platform/core/log.h"
#include "service/game_service_error_code.h"
#include "service/local/db_path.h"
#include "service/local/password_hash.h"
#include "sqlite_service_fixture.h"
#include "support/files.h"

namespace qelvar::service::testing {
namespace {

using local::sqlite::DbRowsReader;
using local::sqlite::Synchronous;
using platform::core::LogCapture;
using platform::core::LogLevel;
namespace Code = GameServiceErrorCode;

// Test locals are destroyed before the fixture's members, so a harness declared in a test body
// closes its database before folder_ removes the files.
class SqliteStorageTest : public ::testing::Test {
 protected:
  std::filesystem::path DbPath() const { return folder_ / "qelvarDb.sqlite3"; }
  support::TempFolder folder_;
};

// Steps the reader forward from where it stands to its end and gathers one column as text, in row
// order. An empty result gives an empty vector.
std::vector<std::string> Column(DbRowsReader rows, int index = 0) {
  std::vector<std::string> values;
  while (rows.Read()) values.push_back(rows.GetString(index));
  return values;
}

TEST_F(SqliteStorageTest, FreshFileGetsTheElevenTablesAsWritten) {
  SqliteServiceHarness harness(DbPath());
  ASSERT_TRUE(harness.storage().IsAvailable()) << harness.storage().OpenFailure();
  EXPECT_TRUE(std::filesystem::exists(DbPath()));
  // Sorting by rowid lists the tables in the order they were created, so the expected list pins
  // that order as well as the names.
  EXPECT_THAT(Column(harness.storage().ExecuteReader("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid")),
              ::testing::ElementsAre("player", "playerItem", "playerAuth", "playerCurrency", "playerStamina",
                                     "playerFormation", "playerUnlockItem", "playerClearStage", "playerBattle",
                                     "playerCurrencyChange", "grantedReceipt"));
  // SQLite keeps the text of the CREATE statement, so this comparison also covers the \r\n line
  // ends and the indentation. Reformatting the statement in the storage code would fail here even
  // if the columns stayed the same.
  EXPECT_THAT(Column(harness.storage().ExecuteReader("SELECT sql FROM sqlite_master WHERE name='playerAuth'")),
              ::testing::ElementsAre("CREATE TABLE playerAuth (\r\n"
                                     "            id TEXT NOT NULL PRIMARY KEY,\r\n"
                                     "            playerId TEXT NOT NULL,\r\n"
                                     "            type TEXT NOT NULL,\r\n"
                                     "            username TEXT NOT NULL,\r\n"
                                     "            password TEXT NOT NULL)"));
  EXPECT_THAT(Column(harness.storage().ExecuteReader("SELECT name FROM pragma_table_info('playerBattle')")),
              ::testing::ElementsAre("id", "playerId", "dataId", "session", "battleResult", "rating"));
  EXPECT_THAT(Column(harness.storage().ExecuteReader("SELECT name FROM pragma_table_info('playerStamina')")),
              ::testing::ElementsAre("id", "playerId", "dataId", "amount", "recoveredTime"));
  EXPECT_THAT(Column(harness.storage().ExecuteReader("SELECT name FROM pragma_table_info('grantedReceipt')")),
              ::testing::ElementsAre("id", "playerId", "iapPackageDataId", "grantedAt"));
  EXPECT_THAT(Column(harness.storage().ExecuteReader("PRAGMA journal_mode")), ::testing::ElementsAre("wal"));
}

TEST_F(SqliteStorageTest, SecondStartKeepsTablesAndRows) {
  std::vector<std::string> schema;
  {
    // The inner block closes the first harness before the second one opens the same file, so
    // whatever the second one finds came from disk.
    SqliteServiceHarness first(DbPath());
    ASSERT_TRUE(first.Register("alice", "secret").Success());
    schema = Column(first.storage().ExecuteReader("SELECT sql FROM sqlite_master ORDER BY name"));
  }
  SqliteServiceHarness second(DbPath());
  EXPECT_EQ(Column(second.storage().ExecuteReader("SELECT sql FROM sqlite_master ORDER BY name")), schema);
  // Still the 17 rows of one registration: the second start added none and lost none.
  EXPECT_EQ(second.RowsOfAllTables(), kRowsPerNewPlayer);
  EXPECT_TRUE(second.Login("alice", "secret").Success());
}

TEST_F(SqliteStorageTest, SynchronousModeIsTheOneAskedFor) {
  // The synchronous setting belongs to a connection and is not stored in the file, so each mode
  // has to be asked for through the harness that was opened with it. SQLite answers 1 for NORMAL
  // and 2 for FULL.
  EXPECT_EQ(SqliteServiceHarness(folder_ / "normal.sqlite3", Synchronous::Normal).Count("PRAGMA synchronous"), 1);
  EXPECT_EQ(SqliteServiceHarness(folder_ / "full.sqlite3", Synchronous::Full).Count("PRAGMA synchronous"), 2);
}

TEST_F(SqliteStorageTest, RowsCarryTheDerivedIdsAndAHashInsteadOfThePassword) {
  SqliteServiceHarness harness(DbPath());
  PlayerResult alice = harness.Register("alice", "secret");
  ASSERT_TRUE(alice.Success()) << alice.error;
  const std::string& id = alice.player->id;
  auto& storage = harness.storage();
  // A row id is the player id, an underscore and the data id. A formation row also appends its
  // position, because one formation holds several characters: HERO at position 0 ends in
  // _STAGE_FORMATION_A_0.
  EXPECT_THAT(Column(storage.ExecuteReader("SELECT id FROM playerCurrency ORDER BY id")),
              ::testing::ElementsAre(id + "_GEM", id + "_GOLD"));
  EXPECT_THAT(Column(storage.ExecuteReader("SELECT id FROM playerFormation ORDER BY position")),
              ::testing::ElementsAre(id + "_STAGE_FORMATION_A_0", id + "_STAGE_FORMATION_A_1"));
  EXPECT_THAT(Column(storage.ExecuteReader("SELECT id FROM playerStamina")), ::testing::ElementsAre(id + "_STAGE_STAMINA"));
  DbRowsReader auth = storage.ExecuteReader("SELECT id, password FROM playerAuth");
  // A reader starts before its first row, so Read has to succeed before a column can be fetched.
  ASSERT_TRUE(auth.Read());
  EXPECT_EQ(auth.GetString(0), id + "_NORMAL");
  EXPECT_TRUE(auth.GetString(1).starts_with("$argon2id$")) << auth.GetString(1);
  EXPECT_EQ(auth.GetString(1).find("secret"), std::string::npos);
}

TEST_F(SqliteStorageTest, StoredTokenIsADigestThatSignsNobodyIn) {
  SqliteServiceHarness harness(DbPath());
  PlayerResult alice = harness.Register("alice", "secret");
  ASSERT_TRUE(alice.Success()) << alice.error;
  DbRowsReader row = harness.storage().ExecuteReader("SELECT loginToken FROM player");
  ASSERT_TRUE(row.Read());
  const std::string stored = row.GetString(0);
  // The player object handed to the caller holds the token itself while the row holds only its
  // digest, so the two are compared by digesting the caller's token again.
  EXPECT_EQ(stored, local::LoginTokenDigest(alice.player->loginToken));
  EXPECT_EQ(stored.size(), 64u);
  EXPECT_EQ(harness.ItemListError(alice.player), "") << "the token handed out signs in";
  // The copy leaves alice.player untouched and differs from it in the token alone, so the refusal
  // below can have no other cause.
  auto copied = std::make_shared<player::Player>(*alice.player);
  copied->loginToken = stored;
  EXPECT_EQ(harness.ItemListError(copied), Code::INVALID_LOGIN_TOKEN) << "a copy of the store does not";
}

TEST_F(SqliteStorageTest, CallerTextNeverChangesAStatement) {
  SqliteServiceHarness harness(DbPath());
  // Pasted into a statement, the quote would end the text literal and the rest would run as SQL of
  // its own. Bound as a parameter, it is an ordinary if odd name.
  const std::string hostile = "x'); DROP TABLE player; --";
  ASSERT_TRUE(harness.Register(hostile, hostile).Success());
  EXPECT_TRUE(harness.Login(hostile, hostile).Success());
  EXPECT_EQ(harness.Count("SELECT COUNT(*) FROM player"), 1);
  // Had the name been cut at its quote, the stored account would be called x and this login would
  // succeed.
  EXPECT_EQ(harness.Login("x", hostile).error, Code::INVALID_USERNAME_OR_PASSWORD);
}

TEST_F(SqliteStorageTest, ReaderOverAnEmptyResult) {
  SqliteServiceHarness harness(DbPath());
  DbRowsReader rows = harness.storage().ExecuteReader("SELECT * FROM player WHERE id=@id", {{"@id", "none"}});
  EXPECT_FALSE(rows.HasRows());
  EXPECT_EQ(rows.RowCount(), 0);
  // The column count comes from the statement and not from a row, so it is known even when nothing
  // matched.
  EXPECT_EQ(rows.FieldCount(), 5);
  EXPECT_FALSE(rows.Read());
  EXPECT_EQ(rows.GetString(0), "") << "no current row reads as empty";
}

TEST_F(SqliteStorageTest, ReaderKeepsSixtyFourBitValuesAndCutsThirtyTwoBitReads) {
  SqliteServiceHarness harness(DbPath());
  // This is 8589934597. Since 2^33 is a multiple of 2^32, the low 32 bits hold just 5, which is
  // what the 32-bit read below returns.
  const int64_t beyond32 = (int64_t{1} << 33) + 5;
  DbRowsReader rows = harness.storage().ExecuteReader("SELECT @big, NULL, 'text'", {{"@big", beyond32}});
  ASSERT_TRUE(rows.Read());
  EXPECT_EQ(rows.GetInt64(0), beyond32);
  EXPECT_EQ(rows.GetInt32(0), 5);
  EXPECT_TRUE(rows.IsNull(1));
  EXPECT_EQ(rows.GetString(2), "text");
  EXPECT_FALSE(rows.Read());
  // Puts the reader back before the first row, so a result already read to its end can be walked
  // again.
  rows.ResetReader();
  EXPECT_TRUE(rows.Read());
}

TEST_F(SqliteStorageTest, GuestCredentialWithoutItsPlayerIsRefused) {
  SqliteServiceHarness harness(DbPath());
  PlayerResult guest = harness.GuestLogin("device-1");
  ASSERT_TRUE(guest.Success()) << guest.error;
  // Only the player row goes. playerAuth declares no foreign key, so the credential for the device
  // stays behind and points at a player that no longer exists.
  harness.storage().ExecuteNonQuery("DELETE FROM player WHERE id=@id", {{"@id", guest.player->id}});
  // Counted after the deletion, so the comparison below sees only what the second login does.
  const int64_t rows = harness.RowsOfAllTables();
  EXPECT_EQ(harness.GuestLogin("device-1").error, Code::INVALID_USERNAME_OR_PASSWORD);
  EXPECT_EQ(harness.RowsOfAllTables(), rows) << "no second player is made for the device";
}

// --- one operation, one transaction -----------------------------------------

TEST_F(SqliteStorageTest, FailureInTheMiddleOfAnOperationSavesNothing) {
  SqliteServiceHarness harness(DbPath());
  // The player row is the last write of a registration: everything before it must go too.
  harness.storage().ExecuteNonQuery(
      "CREATE TRIGGER refuse_player BEFORE INSERT ON player BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
  LogCapture log({.silenceStderr = true});
  int finishes = 0;
  // The finish event has to fire once for a failed operation too, or a listener waiting for the
  // end of the call would wait on.
  harness.service().onServiceFinish.Attach([&] { ++finishes; });
  PlayerResult result = harness.Register("alice", "secret");
  EXPECT_EQ(result.error, Code::UNKNOW);
  EXPECT_EQ(finishes, 1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "disk trouble"));
  // RAISE(ABORT) undoes only the statement that hit the trigger and leaves the transaction open
  // with its earlier writes. Zero rows therefore show that the operation rolled back the whole
  // transaction itself.
  EXPECT_EQ(harness.RowsOfAllTables(), 0) << "credential, currencies, items and formations rolled back";

  // With the trigger gone the same name must work, which it could not if the failed attempt had
  // left its credential row behind.
  harness.storage().ExecuteNonQuery("DROP TRIGGER refuse_player");
  EXPECT_TRUE(harness.Register("alice", "secret").Success()) << "the name was never taken";
  EXPECT_EQ(harness.RowsOfAllTables(), kRowsPerNewPlayer);
}

TEST_F(SqliteStorageTest, FailedRuleRollsBackWhatItWrote) {
  SqliteServiceHarness harness(DbPath());
  ASSERT_TRUE(harness.Register("alice", "secret").Success());
  // Taken between the two registrations, so any row left by the refused one would change the
  // total.
  const int64_t rows = harness.RowsOfAllTables();
  EXPECT_EQ(harness.Register("alice", "other").error, Code::EXISTED_USERNAME);
  EXPECT_EQ(harness.RowsOfAllTables(), rows);
}

TEST_F(SqliteStorageTest, RacingRegistrationsOfOneNameGiveOnePlayer) {
  constexpr int kRounds = 10;
  SqliteServiceHarness a(DbPath());
  // A second service on the same file with a connection of its own, so the two threads compete
  // through SQLite's locking and not through a shared object.
  SqliteServiceHarness b(DbPath());
  LogCapture log({.silenceStderr = true});
  std::barrier start(2);
  // Each thread appends only to its own vector, and both are read after the joins, so they need no
  // lock.
  std::vector<std::string> errorsA, errorsB;
  auto run = [&](SqliteServiceHarness& h, std::vector<std::string>& errors) {
    for (int i = 0; i < kRounds; ++i) {
      // Both threads wait here until the other arrives, so each round starts its two registrations
      // of the same name together. The loops must run the same number of rounds, or one thread
      // would wait for a partner that has finished.
      start.arrive_and_wait();
      errors.push_back(h.Register("name" + std::to_string(i), "secret").error);
    }
  };
  std::thread ta(run, std::ref(a), std::ref(errorsA));
  std::thread tb(run, std::ref(b), std::ref(errorsB));
  ta.join();
  tb.join();
  for (int i = 0; i < kRounds; ++i) {
    std::vector<std::string> pair = {errorsA[i], errorsB[i]};
    // Either thread may win a round. Sorting puts the empty error of the winner first, so the
    // check holds for both outcomes.
    std::sort(pair.begin(), pair.end());
    EXPECT_THAT(pair, ::testing::ElementsAre("", Code::EXISTED_USERNAME)) << "round " << i;
  }
  // Ten rounds leave ten credentials and ten players: the loser of a round adds no row to either
  // table.
  EXPECT_EQ(a.Count("SELECT COUNT(*) FROM playerAuth"), kRounds);
  EXPECT_EQ(a.Count("SELECT COUNT(*) FROM player"), kRounds);
}

// --- files that cannot serve ------------------------------------------------

TEST_F(SqliteStorageTest, FileThatIsNotADatabaseGivesAnErrorCode) {
  // A database file begins with a fixed header text, which a run of x characters lacks.
  support::WriteFile(DbPath(), std::string(8192, 'x'));
  // The capture has to exist before the harness, because the storage opens its file, and logs the
  // failure, while the harness is constructed.
  LogCapture log({.silenceStderr = true});
  SqliteServiceHarness harness(DbPath());
  EXPECT_FALSE(harness.storage().IsAvailable());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Game storage cannot open its file"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "the save file " + DbPath().string() + " is not a database"));
  // Drops the messages from opening, so the check after the two calls can only match what those
  // calls logged.
  log.Clear();
  EXPECT_EQ(harness.Register("alice", "secret").error, Code::UNKNOW);
  EXPECT_EQ(harness.GuestLogin("device").error, Code::UNKNOW);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Game storage"));
  EXPECT_EQ(std::filesystem::file_size(DbPath()), 8192u) << "the file is left as it was";
}

TEST_F(SqliteStorageTest, AnEmptyFileIsRefusedAndKept) {
  // SQLite itself takes a file of zero bytes for a new database and would fill it, so the refusal
  // has to come from the storage before anything is written.
  support::WriteFile(DbPath(), "");
  LogCapture log({.silenceStderr = true});
  SqliteServiceHarness harness(DbPath());
  EXPECT_FALSE(harness.storage().IsAvailable());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "the save file " + DbPath().string() + " is empty"));
  EXPECT_EQ(harness.GuestLogin("device").error, Code::UNKNOW);
  EXPECT_EQ(std::filesystem::file_size(DbPath()), 0u) << "nothing is written into it";
}

// A save of the rollback journal (an older form) whose bytes went bad: the journal
// mode was switched, in the file's header, before the damage was seen.
TEST_F(SqliteStorageTest, ADamagedFileIsRefusedWithEveryByteKept) {
  std::string sound = support::ReadFile(support::FixturePath("saves/sqlite/qelvarDb.sqlite3"));
  // Bytes 18 and 19 of the file header are the write and read format versions: 1 stands for the
  // rollback journal, 2 for WAL.
  sound[18] = sound[19] = 1;  // the rollback journal
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  // Byte 100 follows the file header and gives the kind of the first page, which holds the schema.
  // Byte 2 * 4096 gives the kind of the third page when pages are 4096 bytes. 0x7f is no valid
  // kind for either. Each case damages a fresh copy of the sound bytes.
  const Case cases[] = {
      {"a schema page of an unknown kind", [](std::string& b) { b[100] = 0x7f; }},
      {"a table page of an unknown kind", [](std::string& b) { b[2 * 4096] = 0x7f; }},
      {"cut short", [](std::string& b) { b.resize(b.size() / 2); }},
  };
  for (const auto& c : cases) {
    std::string bytes = sound;
    c.damage(bytes);
    std::filesystem::remove(DbPath());
    support::WriteFile(DbPath(), bytes);
    LogCapture log({.silenceStderr = true});
    {
      // The block ends the harness before the file is compared, so anything written while closing
      // would be noticed as well.
      SqliteServiceHarness harness(DbPath());
      EXPECT_FALSE(harness.storage().IsAvailable()) << c.what;
      EXPECT_EQ(harness.GuestLogin("device").error, Code::UNKNOW) << c.what;
    }
    // The three kinds of damage may be worded differently, so only the common start of the message
    // is matched.
    EXPECT_TRUE(log.Contains(LogLevel::Error, "the save file " + DbPath().string() + " is")) << c.what;
    // EXPECT_TRUE on the comparison keeps a mismatch from printing the whole binary file, as
    // EXPECT_EQ would.
    EXPECT_TRUE(support::ReadFile(DbPath()) == bytes) << c.what << ": every byte kept";
  }
  std::filesystem::remove(DbPath());
  // The counterpart to the cases above: the same older form without damage opens and still has its
  // player, so the refusals are due to the damage and not to the journal mode.
  support::WriteFile(DbPath(), sound);
  SqliteServiceHarness harness(DbPath());
  EXPECT_TRUE(harness.storage().IsAvailable()) << "the undamaged file opens";
  EXPECT_EQ(harness.Count("SELECT COUNT(*) FROM player"), 1);
}

TEST_F(SqliteStorageTest, AFullDiskIsSaidInPlainWords) {
  SqliteServiceHarness harness(DbPath());
  // Creates the tables and a first player before the limit is set, so the failure comes from
  // growth and not from setting up the file.
  ASSERT_TRUE(harness.Register("alice", "secret").Success());
  // A file that may not grow fails its writes as a full disk does.
  harness.storage().ExecuteNonQuery("PRAGMA max_page_count=" +
                                    std::to_string(std::filesystem::file_size(DbPath()) / 4096 + 1));
  LogCapture log({.silenceStderr = true});
  std::string error;
  // The limit leaves about one page to spare: a file of 40960 bytes is held to 11 pages of 4096.
  // Registrations p0, p1 and so on use that up until one fails, and the bound of 200 ends the loop
  // if none does.
  for (int i = 0; i < 200 && error.empty(); ++i) error = harness.Register("p" + std::to_string(i), "secret").error;
  EXPECT_EQ(error, Code::UNKNOW);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "the save file " + DbPath().string() + " cannot grow: the disk is full"));
}

TEST_F(SqliteStorageTest, ANewFileIsTheOwnersOnly) {
  SqliteServiceHarness harness(DbPath());
  ASSERT_TRUE(harness.Register("alice", "secret").Success());
  // The harness must still be open here, because SQLite removes the -wal file when the last
  // connection closes cleanly. A missing file would not pass unnoticed: its permissions are
  // reported as unknown, which has the masked bits set.
  for (const std::string suffix : {"", "-wal"}) {
    const auto perms = std::filesystem::status(DbPath().string() + suffix).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none)
        << suffix;
  }
}

TEST_F(SqliteStorageTest, ReadOnlyFileGivesAnErrorCode) {
  {
    // Fills the file and closes it while it can still be written. The modes are changed only
    // afterwards.
    SqliteServiceHarness writer(DbPath());
    ASSERT_TRUE(writer.Register("alice", "secret").Success());
  }
  ASSERT_EQ(chmod(DbPath().c_str(), 0444), 0);
  // The folder is closed to writing too, so SQLite cannot create its side files next to the
  // database.
  ASSERT_EQ(chmod(folder_.path().c_str(), 0555), 0);
  // The superuser writes through file modes: check as an ordinary user then.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group has to be given up first, since a process that has dropped its superuser id may no
    // longer change its group.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    LogCapture log({.silenceStderr = true});
    SqliteServiceHarness harness(DbPath());
    PlayerResult login = harness.Login("alice", "secret");
    PlayerResult registered = harness.Register("bob", "secret");
    // The login must fail as well as the registration, although it is given the right password.
    bool reported = login.error == Code::UNKNOW && registered.error == Code::UNKNOW;
    bool logged = log.Contains(LogLevel::Error, "the save file " + DbPath().string() + " is read-only");
    // _exit skips destructors and the test framework's own ending, so the child neither removes
    // the parent's folder nor reports results a second time. An expectation failing in the child
    // would not reach the parent, so the outcome travels as the exit status.
    _exit(reported && logged ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // False if a signal ended the child. The exit status can only be read after a normal exit.
  ASSERT_TRUE(WIFEXITED(status)) << "the service crashed on a read-only file";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error code or no log line; 3: could not drop privileges";
}

// --- path and password hash -------------------------------------------------

TEST(DbPathTest, MobilePathsGoIntoTheDataFolder) {
  // On mobile the result has exactly one slash between the data folder and the name, whether the
  // configured path starts with "./", "/" or neither. On desktop the data folder is ignored.
  struct Case {
    const char* what;
    const char* configured;
    bool mobile;
    const char* expected;
  } cases[] = {
      {.what = "desktop keeps the path",
       .configured = "./qelvarDb.sqlite3",
       .mobile = false,
       .expected = "./qelvarDb.sqlite3"},
      {.what = "default on mobile",
       .configured = "./qelvarDb.sqlite3",
       .mobile = true,
       .expected = "/data/app/qelvarDb.sqlite3"},
      {.what = "relative without ./",
       .configured = "saves/game.sqlite3",
       .mobile = true,
       .expected = "/data/app/saves/game.sqlite3"},
      {.what = "leading slash is only appended",
       .configured = "/game.sqlite3",
       .mobile = true,
       .expected = "/data/app/game.sqlite3"},
  };
  for (const Case& c : cases) EXPECT_EQ(local::ResolveDbPath(c.configured, c.mobile, "/data/app"), c.expected) << c.what;
}

TEST(PasswordHashTest, SaltedHashVerifiesOnlyItsPassword) {
  auto cost = local::PasswordHashSettings::TestSpeed();
  std::string first = local::HashPassword("secret", cost);
  std::string second = local::HashPassword("secret", cost);
  // Because of the salt, two hashes of one password cannot be compared as text. Checking a
  // password has to go through VerifyPassword, which takes the stored hash first.
  EXPECT_NE(first, second) << "each hash has its own salt";
  EXPECT_TRUE(local::VerifyPassword(first, "secret"));
  EXPECT_TRUE(local::VerifyPassword(second, "secret"));
  EXPECT_FALSE(local::VerifyPassword(first, "Secret"));
  EXPECT_FALSE(local::VerifyPassword(first, ""));
  // A plain comparison of the two texts would accept this pair and the empty pair below.
  EXPECT_FALSE(local::VerifyPassword("secret", "secret")) << "a stored text that is no hash never matches";
  EXPECT_FALSE(local::VerifyPassword("", ""));
}

}  // namespace
}  // namespace qelvar::service::testing
