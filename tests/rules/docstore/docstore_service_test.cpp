// What only the document-store back end shows: its file, its documents, its
// text comparisons, and a failure inside an operation saving nothing of it.

#include <gmock/gmock.h>

#include <type_traits>

#include <lmdb.h>

#include <nlohmann/json.hpp>

#include "game_rules_fixture.h"
#include "platform/core/log.h"
#include "service/local/docstore/document_form.h"
#include "service/local/docstore/document_store_game_service.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace qelvar::rules_testing {
namespace {

namespace docstore = service::local::docstore;
namespace docdb = platform::docdb;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Adds access beneath the rules to the shared fixture: cases can look at raw documents, or plant
// one the game itself would not write.
class DocStoreRules : public GameRulesTest {
 protected:
  docstore::DocStoreStorage& Store() {
    auto* service = dynamic_cast<docstore::DocumentStoreGameService*>(service_.get());
    EXPECT_NE(service, nullptr);
    return service->GetStorage();
  }
  // The stored documents of a collection, as the store keeps them.
  std::vector<docdb::Document> Documents(
      docdb::Collection docstore::DocStoreStorage::Collections::*collection) {
    // The documents are moved out of the transaction's result so they can be examined after it
    // ends; a failed find travels back as the status of Read.
    std::vector<docdb::Document> documents;
    docdb::Status read = Store().Db().Read([&](docdb::ReadTransaction& txn) {
      auto found = txn.Find(Store().Cols().*collection, docdb::Condition());
      documents = std::move(found.value);
      return found.status;
    });
    EXPECT_TRUE(read.ok()) << read.message;
    return documents;
  }
  // Inserts the document as given, without passing through a record, so its fields may have types
  // that no record would produce.
  void WriteDocument(docdb::Collection docstore::DocStoreStorage::Collections::*collection,
                     const docdb::Document& document) {
    docdb::Status written = Store().Db().Write(
        [&](docdb::WriteTransaction& txn) { return txn.Insert(Store().Cols().*collection, document); });
    ASSERT_TRUE(written.ok()) << written.message;
  }
  static std::vector<std::string> Keys(const docdb::Document& document) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items()) keys.push_back(key);
    return keys;
  }
};
// One back end instead of AllBackends(), since Store() needs a DocumentStoreGameService.
INSTANTIATE_TEST_SUITE_P(Backend, DocStoreRules, ::testing::Values(DocumentStoreBackend()), BackendName);

using Cols = docstore::DocStoreStorage::Collections;

TEST_P(DocStoreRules, NewRecordsLeaveEmptyTextOutOfTheirDocuments) {
  SignedIn();
  auto players = Documents(&Cols::player);
  ASSERT_EQ(players.size(), 1u);
  // An exact match on the field names: an extra empty ProfileName would fail it just as a missing
  // Exp would.
  EXPECT_THAT(Keys(players[0]),
              UnorderedElementsAre("Id", "LoginToken", "Exp", "SelectedFormation", "MainCharacterExp"))
      << "no profile name and no main character yet";
  EXPECT_EQ(players[0]["Id"], Me());

  auto items = Documents(&Cols::playerItem);
  ASSERT_FALSE(items.empty());
  for (const auto& item : items) {
    // EquipItemId and EquipPosition are absent because nothing is worn yet.
    EXPECT_THAT(Keys(item), UnorderedElementsAre("Id", "PlayerId", "DataId", "Amount", "Exp")) << item.dump();
  }
  // The client sees an absent link as not worn.
  for (const auto& item : ItemList().list) {
    EXPECT_EQ(item->equipItemId, "");
    EXPECT_EQ(item->equipPosition, "");
  }
  auto auths = Documents(&Cols::playerAuth);
  ASSERT_EQ(auths.size(), 1u);
  // The document's id is derived from the player's id and the kind of login, not drawn separately.
  EXPECT_EQ(auths[0]["Id"], Me() + "_NORMAL");
  EXPECT_NE(auths[0]["Password"], "secret") << "only the salted hash is stored";
}

// The action is stored as a function so that it runs when its turn comes, after the earlier cases,
// and not while the table is built.
struct TextCase {
  const char* what;
  std::function<std::string()> run;
  const char* error;
};

TEST_P(DocStoreRules, TextComparesWithoutCaseAccentsAndSurroundingSpaces) {
  // Eloise has to exist with an accented user name and profile name first; the cases then approach
  // both with variants.
  player::PlayerPtr eloise = NewPlayer("Éloïse", "secret");
  As(eloise);
  ASSERT_TRUE(SetProfileName("Zoë").Success());
  player::PlayerPtr bob = NewPlayer("bob");
  const TextCase cases[] = {
      {"registering the name without accents and in capitals",
       [&] { return Register("ELOISE", "other").error; }, Code::EXISTED_USERNAME},
      {"a variant with surrounding spaces signs in to the same player",
       [&] {
         // Success alone would not prove the match, so a different player id is turned into a text
         // that cannot equal the expected empty error.
         PlayerResult in = Login("  eloise ", "secret");
         return in.Success() && in.player->id != eloise->id ? std::string("another player") : in.error;
       },
       ""},
      {"the password is still compared exactly", [&] { return Login("eloise", "SECRET").error; },
       Code::INVALID_USERNAME_OR_PASSWORD},
      {"a profile name taken up to accents, case and spaces",
       [&] {
         // Bob asks, because the name has to be refused to a player other than the one who holds
         // it.
         As(bob);
         return SetProfileName(" ZOE ").error;
       },
       Code::EXISTED_PROFILE_NAME},
      {"a profile name that differs in a letter is free",
       [&] {
         As(bob);
         return SetProfileName("Zoey").error;
       },
       ""},
  };
  // Runs in table order on one store, so "Zoey" is tried after " ZOE " was refused.
  for (const TextCase& c : cases) EXPECT_EQ(c.run(), c.error) << c.what;
}

// One game operation is one store transaction: a store failure after some of its
// writes leaves none of them.
TEST_P(DocStoreRules, FailureHalfwayThroughAnOperationSavesNothing) {
  SignedIn();
  StartStageResult started = StartStage(kStage1);
  ASSERT_TRUE(started.Success()) << started.error;
  // Taken before the win, to show afterwards that the currency it pays was rolled back.
  const int32_t softBefore = Balance(kSoft);
  // A damaged stack of the drop the win grants last, after the battle, the exp and the currency.
  WriteDocument(
      &Cols::playerItem,
      docdb::Document{
          {"Id", "damaged"}, {"PlayerId", Me()}, {"DataId", kDust}, {"Amount", 1}, {"Exp", "not a number"}});
  {
    platform::core::LogCapture log({.silenceStderr = true});
    // The win has to read the player's dust stack to add to it. There the text in Exp cannot
    // become a number, and the whole transaction ends with the general error.
    FinishStageResult failed = FinishStage(started.session, kWin, 0);
    EXPECT_EQ(failed.error, Code::UNKNOW);
    EXPECT_TRUE(log.Contains(platform::core::LogLevel::Error, "damaged")) << "the failure is logged";
  }
  // Still running, so the battle was not used up by the failed attempt and can be finished again
  // below.
  EXPECT_EQ(StoredBattle(started.session)->battleResult, kRunning);
  EXPECT_EQ(StoredPlayer()->exp, 0);
  EXPECT_EQ(Balance(kSoft), softBefore);
  // Counts raw documents, because turning the planted one into a record would fail again.
  int dustDocuments = 0;
  for (const auto& item : Documents(&Cols::playerItem)) dustDocuments += item["DataId"] == kDust ? 1 : 0;
  EXPECT_EQ(dustDocuments, 1) << "only the planted stack";

  // Without the damaged stack the same battle finishes and pays once.
  docdb::Status removed = Store().Db().Write(
      [&](docdb::WriteTransaction& txn) { return txn.Delete(Store().Cols().playerItem, "damaged").status; });
  ASSERT_TRUE(removed.ok());
  // Uses the same session as the failed attempt, which works just because that attempt left the
  // battle untouched.
  FinishStageResult won = FinishStage(started.session, kWin, 0);
  ASSERT_TRUE(won.Success()) << won.error;
  // Exactly one reward: had the failed attempt kept its share, the exp would be twice
  // kStage1PlayerExp.
  EXPECT_EQ(StoredPlayer()->exp, kStage1PlayerExp);
  // Now that a finish has been saved, the session is spent and a repeat is refused.
  EXPECT_EQ(FinishStage(started.session, kWin, 0).error, Code::INVALID_BATTLE_SESSION);
}

TEST_P(DocStoreRules, AnotherRunReusesTheFile) {
  player::PlayerPtr p = SignedIn();
  const auto itemsBefore = Ids(StoredItems());
  // The first service must be destroyed before the second is made, so that the file is closed and
  // then opened anew from the same Env().
  service_.reset();
  service_ = GetParam().make(Env());
  PlayerResult again = Login("alice", "secret");
  ASSERT_TRUE(again.Success()) << again.error;
  EXPECT_EQ(again.player->id, p->id);
  // Compares ids in sequence, so a changed order fails as well as a lost item.
  EXPECT_EQ(Ids(StoredItems()), itemsBefore) << "the same items, in the same order";
}

// --- records ----------------------------------------------------------------

template <class R>
docdb::Document DocumentOf(const R& record) {
  // Kind() describes the fields of R, so it has to come from the same type as the record passed
  // beside it.
  return docstore::ToDocument(R::Kind(), &record);
}

// Fresh records read back from documents, in their order.
template <class R>
std::vector<std::shared_ptr<R>> RecordsOf(const std::vector<docdb::Document>& documents) {
  std::vector<std::shared_ptr<R>> records;
  for (const docdb::Document& document : documents) {
    std::shared_ptr<R> record;
    // Some records, such as PlayerStamina and PlayerItem, are built with a pointer to the game
    // data, and others, such as PlayerBattle, without one. Null is enough here because the checks
    // look at stored fields and ids alone.
    if constexpr (std::is_constructible_v<R, const data::GameDatabase*>) {
      record = std::make_shared<R>(nullptr);
    } else {
      record = std::make_shared<R>();
    }
    // Throws StorageError when a field holds the wrong type, so one bad document ends the whole
    // conversion.
    docstore::FromDocument(R::Kind(), document, record.get());
    records.push_back(std::move(record));
  }
  return records;
}

TEST(DbRecords, ClientRecordsSurviveTheirDocuments) {
  player::PlayerStamina stamina(nullptr);
  stamina.playerId = "p";
  stamina.dataId = "S";
  stamina.amount = -3;
  stamina.recoveredTime = int64_t{1} << 40;  // beyond 32 bits
  auto staminas = RecordsOf<player::PlayerStamina>({DocumentOf(stamina)});
  ASSERT_EQ(staminas.size(), 1u);
  // This id is not set anywhere above; it is put together from playerId "p" and dataId "S".
  EXPECT_EQ(staminas[0]->Id(), "p_S");
  EXPECT_EQ(staminas[0]->amount, -3);
  EXPECT_EQ(staminas[0]->recoveredTime, int64_t{1} << 40);

  player::PlayerBattle battle;
  battle.id = "b";
  battle.session = "s";
  // Above 2147483647, so a trip through a signed 32-bit number would bring it back negative.
  battle.battleResult = 4'000'000'000u;  // unsigned
  battle.rating = 3;
  auto battles = RecordsOf<player::PlayerBattle>({DocumentOf(battle)});
  EXPECT_EQ(battles[0]->battleResult, 4'000'000'000u);
  EXPECT_EQ(battles[0]->session, "s");

  // Lists keep the documents' order; a worn item keeps its link, an emptied one loses the fields.
  player::PlayerItem worn(nullptr), bare(nullptr);
  worn.id = "worn";
  worn.equipItemId = "hero";
  worn.equipPosition = "HAND";
  bare.id = "bare";
  const docdb::Document bareDocument = DocumentOf(bare);
  // An empty link is left out of the document, not stored as empty text.
  EXPECT_FALSE(bareDocument.contains("EquipItemId"));
  auto items = RecordsOf<player::PlayerItem>({DocumentOf(worn), bareDocument});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->id, "worn");
  EXPECT_EQ(items[0]->equipPosition, "HAND");
  EXPECT_EQ(items[1]->id, "bare");

  player::PlayerItem damaged(nullptr);
  // Text where a number belongs must throw instead of reading as 0, which would quietly empty a
  // stack.
  EXPECT_THROW(docstore::FromDocument(player::PlayerItem::Kind(),
                                      docdb::Document{{"Id", "x"}, {"Amount", "many"}}, &damaged),
               service::local::StorageError);
}

// --- the file ---------------------------------------------------------------

struct Service {
  // Takes the settings whole, so that each case decides how the file's path is found, and keeps
  // its preferences in the case's own folder.
  explicit Service(const docstore::DocumentStoreSettings& settings, const std::filesystem::path& folder)
      : content(support::MakeSmallGame()),
        preferences(platform::core::PreferencesSettings{folder / "preferences.json"}),
        clock(platform::core::MillisecondsFromCivil(2026, 5, 1)),
        random(1),
        caches(*content),
        service(settings, *content, preferences, clock, random, caches, support::CheapRules()) {}
  std::string RegisterError(const std::string& name) {
    // This text remains if neither callback runs, so silence is told apart from success, which
    // gives an empty string.
    std::string error = "no answer";
    service.Call(
        op::Register{.username = name, .password = "secret"}, [&](const PlayerResult&) { error.clear(); },
        [&](const std::string& e) { error = e; });
    return error;
  }

  // The service comes last because it is built from the members above, and so it is also the first
  // to be destroyed.
  std::unique_ptr<data::GameDatabase> content;
  platform::core::Preferences preferences;
  platform::core::ManualClock clock;
  platform::core::RandomSource random;
  player::PlayerCaches caches;
  docstore::DocumentStoreGameService service;
};

TEST(DocStoreFile, MobilePathGoesIntoTheDataFolder) {
  const support::TempFolder folder("docstore");
  // dbPath is left at its default, and the mobile flag makes that default land inside
  // persistentDataFolder.
  docstore::DocumentStoreSettings settings;
  settings.isMobilePlatform = true;
  settings.persistentDataFolder = folder.path();
  Service s(settings, folder.path());
  EXPECT_EQ(s.service.DbPath(), (folder.path() / "qelvarDb.db").string()) << "the default path";
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.path() / "qelvarDb.db")) << "made on first open";
  EXPECT_EQ(s.RegisterError("alice"), "");
}

// The file's named sub-databases, read with LMDB itself once the service is gone.
std::vector<std::string> NamesInFile(const std::filesystem::path& file) {
  // A failure at any step gives an empty list, which the caller's checks then report as missing
  // names.
  std::vector<std::string> names;
  MDB_env* env = nullptr;
  if (mdb_env_create(&env) != 0) return names;
  MDB_txn* txn = nullptr;
  MDB_dbi main = 0;
  MDB_cursor* cursor = nullptr;
  // MDB_NOSUBDIR because the path names the data file itself and not a folder. Opening a database
  // without a name gives LMDB's main one, whose keys are the names of the others.
  if (mdb_env_open(env, file.c_str(), MDB_NOSUBDIR | MDB_RDONLY, 0600) == 0 &&
      mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn) == 0 && mdb_dbi_open(txn, nullptr, 0, &main) == 0 &&
      mdb_cursor_open(txn, main, &cursor) == 0) {
    MDB_val key{}, data{};
    // The first call positions the cursor, and later ones step until no entry is left. Each name
    // is copied by its length, since LMDB's keys carry no terminating zero and their memory
    // belongs to the transaction.
    for (MDB_cursor_op op = MDB_FIRST; mdb_cursor_get(cursor, &key, &data, op) == 0; op = MDB_NEXT)
      names.emplace_back(static_cast<const char*>(key.mv_data), key.mv_size);
    mdb_cursor_close(cursor);
  }
  // Also runs after a partial failure: txn is still null when the transaction never began, whereas
  // the environment needs closing even if opening it failed.
  if (txn) mdb_txn_abort(txn);
  mdb_env_close(env);
  return names;
}

TEST(DocStoreFile, AFreshFileHoldsTheNineCollectionsEmpty) {
  const support::TempFolder folder("docstore");
  docstore::DocumentStoreSettings settings;
  settings.dbPath = (folder.path() / "fresh.db").string();
  settings.isMobilePlatform = false;
  {
    // The inner scope closes the service before NamesInFile opens the file, as LMDB does not allow
    // one process to have the same file open twice.
    Service s(settings, folder.path());
    const auto& cols = s.service.GetStorage().Cols();
    docdb::Status read = s.service.GetStorage().Db().Read([&](docdb::ReadTransaction& txn) {
      for (const docdb::Collection* c :
           {&cols.player, &cols.playerItem, &cols.playerAuth, &cols.playerCurrency, &cols.playerStamina,
            &cols.playerFormation, &cols.playerUnlockItem, &cols.playerClearStage, &cols.playerBattle}) {
        EXPECT_THAT(txn.Find(*c, docdb::Condition()).value, IsEmpty()) << c->Name();
      }
      return docdb::Status::Ok();
    });
    EXPECT_TRUE(read.ok()) << read.message;
  }
  const auto names = NamesInFile(folder.path() / "fresh.db");
  for (const char* name : {"player", "playerItem", "playerAuth", "playerCurrency", "playerStamina",
                           "playerFormation", "playerUnlockItem", "playerClearStage", "playerBattle"}) {
    // The store writes its collections under a "d:" prefix. Contains leaves room for other named
    // databases in the file.
    EXPECT_THAT(names, ::testing::Contains(std::string("d:") + name)) << "collection " << name;
  }
}

TEST(DocStoreFile, DesktopPathIsUsedAsConfigured) {
  const support::TempFolder folder("docstore");
  docstore::DocumentStoreSettings settings;
  settings.dbPath = (folder.path() / "saves.db").string();
  settings.isMobilePlatform = false;
  // A folder that should play no part on the desktop: if it were joined to the path, the
  // comparison below would fail.
  settings.persistentDataFolder = "/nowhere";
  Service s(settings, folder.path());
  EXPECT_EQ(s.service.DbPath(), settings.dbPath);
  EXPECT_TRUE(s.service.GetStorage().IsAvailable()) << s.service.GetStorage().OpenFailure();
}

TEST(DocStoreFile, AFileThatIsNoStoreMakesEveryOperationFail) {
  const support::TempFolder folder("docstore");
  // Three different obstacles: 64 KiB that are no database, a folder in place of a file, and an
  // existing file without content.
  support::WriteFile(folder / "qelvarDb.db", std::string(64 * 1024, 'x'));
  std::filesystem::create_directory(folder.path() / "folder.db");
  support::WriteFile(folder / "empty.db", "");
  for (const char* name : {"qelvarDb.db", "folder.db", "empty.db"}) {
    docstore::DocumentStoreSettings settings;
    settings.dbPath = (folder.path() / name).string();
    settings.isMobilePlatform = false;
    // Made anew in each round, so a message logged for one file cannot satisfy the check for the
    // next.
    platform::core::LogCapture log({.silenceStderr = true});
    Service s(settings, folder.path());
    EXPECT_FALSE(s.service.GetStorage().IsAvailable()) << name;
    EXPECT_TRUE(log.Contains(platform::core::LogLevel::Error, "Game storage cannot open its file")) << name;
    // The service can still be built and called; the failed opening comes back as an error from
    // the operation.
    EXPECT_EQ(s.RegisterError("alice"), Code::UNKNOW) << name;
  }
  // The size shows that nothing was written into the file. A path where no file exists is
  // different: there the store makes one.
  EXPECT_EQ(std::filesystem::file_size(folder.path() / "empty.db"), 0u) << "an empty save is not taken for a new one";
}

// When the store runs a write again after growing its map, the rules draw the
// same numbers as on the first run, and the source moves on by one run only.
TEST(DocStoreFile, AWriteRunAgainDrawsTheSameNumbers) {
  const support::TempFolder folder("docstore");
  docstore::DocStoreStorageSettings settings;
  settings.dbPath = (folder.path() / "tiny.db").string();
  // 64 << 10 is 65536 bytes, small enough that the record written below cannot fit.
  settings.initialMapSize = 64 << 10;
  platform::core::RandomSource random(99);
  platform::core::LogCapture log({.silenceStderr = true});
  // The storage is handed the random source, which lets it put the source back before it runs a
  // body again.
  docstore::DocStoreStorage storage(settings, &random);
  ASSERT_TRUE(storage.IsAvailable()) << storage.OpenFailure();

  const data::GameDatabase noContent;
  // Lives outside the body, so it is not undone with a failed run and collects one draw per run.
  std::vector<uint64_t> draws;
  std::string failure =
      storage.Transact(service::local::TransactionKind::Write, [&](RecordTransaction& records) {
        StorageTransaction txn(records, noContent);
        draws.push_back(random.NextU64());
        player::PlayerItem big(nullptr);
        big.id = "big";
        big.playerId = "p";
        // 1 << 20 is 1048576 bytes, sixteen times the initial map, so the first run has to fail
        // and the map has to grow.
        big.dataId = std::string(1 << 20, 'd');  // beyond the map
        txn.InsertItem(big);
        return true;
      });
  ASSERT_EQ(failure, "");
  // Guards the comparison below, which would hold trivially for a single draw.
  ASSERT_GE(draws.size(), 2u) << "the body ran again";
  for (uint64_t draw : draws) EXPECT_EQ(draw, draws.front());
  platform::core::RandomSource expected(99);
  // Steps past the one draw that should count. The next number is then the second for seed 99; a
  // source that had moved on by two runs would give the third.
  expected.NextU64();
  EXPECT_EQ(random.NextU64(), expected.NextU64());
}

}  // namespace
}  // namespace qelvar::rules_testing
