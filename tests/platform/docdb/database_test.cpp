/*
 * Exercises the document store on real files in a temporary folder, through Database handles, the
 * Collections they give out and the transactions passed to callbacks. Tests write, then read back
 * by single calls, inside a transaction or after reopening the file. Between them they fix the
 * error codes, insertion order, rollback, nesting rules, growth of the memory map and the refusal
 * of foreign or damaged files. Handles on one file share an environment that lasts as long as one
 * of them does, so a test that wants a true reopening must first let its handles go.
 */
#include "platform/docdb/database.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "document_ids.h"
#include "numbered.h"
#include "platform/core/log.h"
#include "support/temp_folder.h"

namespace qelvar::platform::docdb {
namespace {

using nlohmann::json;
using support::TempFolder;
using testing::Numbered;

class DocdbDatabaseTest : public ::testing::Test {
 protected:
  // Opens the fixture's one file. While an earlier handle lives, the result shares its
  // environment. A failed open is recorded as a test failure, but the caller still goes on with
  // the database it gets, which is then not open.
  Database OpenDb(const DatabaseSettings& settings = {}) {
    auto opened = Database::Open(folder_ / "store.db", settings);
    EXPECT_TRUE(opened.ok()) << opened.status.message;
    return opened.value;
  }

  TempFolder folder_;
};

TEST_F(DocdbDatabaseTest, CreatesTheFileAndFindsDocumentsAfterReopening) {
  {
    // db and players both end with this block, so the OpenDb after it opens the file anew instead
    // of sharing a live environment.
    Database db = OpenDb();
    EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / "store.db"));
    Collection players = db.GetCollection("player");
    ASSERT_TRUE(players.EnsureTextIndex("ProfileName"));
    ASSERT_TRUE(players.Insert({{"Id", "p1"}, {"ProfileName", "Ann"}, {"Exp", 12}}));
    ASSERT_TRUE(players.Insert({{"Id", "p2"}, {"ProfileName", "Bob"}}));
  }
  Database db = OpenDb();
  Collection players = db.GetCollection("player");
  auto found = players.FindById("p1");
  ASSERT_TRUE(found.ok()) << found.status.message;
  ASSERT_TRUE(found.value.has_value());
  EXPECT_EQ(*found.value, (json{{"Id", "p1"}, {"ProfileName", "Ann"}, {"Exp", 12}}));
  // The index declared in the first run is kept up to date in the second.
  ASSERT_TRUE(players.Update({{"Id", "p2"}, {"ProfileName", "Cy"}}).value);
  EXPECT_EQ(Ids(players.Find(Condition::Where("ProfileName", "cy")).value), std::vector<std::string>{"p2"});
  // The update must also take out the old index entry, or "bob" would still lead to p2.
  EXPECT_TRUE(players.Find(Condition::Where("ProfileName", "bob")).value.empty());
}

TEST_F(DocdbDatabaseTest, AMissingCollectionIsEmptyAndUnknownKeysAreAbsent) {
  Database db = OpenDb();
  // Nothing has been written under this name. Reads, updates and deletes must then succeed with an
  // empty answer, so callers need not create a collection first.
  Collection none = db.GetCollection("nothing");
  auto byId = none.FindById("x");
  ASSERT_TRUE(byId.ok());
  EXPECT_FALSE(byId.value.has_value());
  EXPECT_TRUE(none.Find({}).value.empty());
  EXPECT_FALSE(none.Update({{"Id", "x"}}).value);
  EXPECT_FALSE(none.Delete("x").value);
  EXPECT_EQ(none.DeleteWhere(Condition::Where("A", 1)).value, 0u);
}

struct RefusedCase {
  const char* what;
  json document;
  ErrorCode code;
};

TEST_F(DocdbDatabaseTest, InsertRefusesBadDocumentsAndDuplicateIds) {
  Database db = OpenDb();
  Collection items = db.GetCollection("item");
  ASSERT_TRUE(items.Insert({{"Id", "a"}, {"Amount", 1}}));
  // The 600-byte Id is longer than the 511 bytes LMDB allows for a key by default. Bytes that are
  // not UTF-8 make the JSON library throw when it writes text, but the caller must get a status
  // here too.
  const RefusedCase cases[] = {
      {"duplicate Id", {{"Id", "a"}, {"Amount", 2}}, ErrorCode::DuplicateId},
      {"no Id", {{"Amount", 2}}, ErrorCode::InvalidDocument},
      {"numeric Id", {{"Id", 7}}, ErrorCode::InvalidDocument},
      {"empty Id", {{"Id", ""}}, ErrorCode::InvalidDocument},
      {"overlong Id", {{"Id", std::string(600, 'x')}}, ErrorCode::InvalidDocument},
      {"not an object", json::array({1, 2}), ErrorCode::InvalidDocument},
      {"text that is not UTF-8", {{"Id", "b"}, {"Name", "\xff\xfe"}}, ErrorCode::InvalidDocument},
  };
  for (const auto& c : cases) {
    Status status = items.Insert(c.document);
    EXPECT_EQ(status.code, c.code) << c.what << ": " << status.message;
    EXPECT_FALSE(status.message.empty()) << c.what;
  }
  EXPECT_EQ(items.FindById("a").value, (json{{"Id", "a"}, {"Amount", 1}})) << "the duplicate changed nothing";
  EXPECT_EQ(items.Find({}).value.size(), 1u);
}

TEST_F(DocdbDatabaseTest, BadCollectionNamesFailOnUse) {
  Database db = OpenDb();
  // GetCollection returns no status, so a bad name can only be reported by the first call that
  // uses the collection.
  for (const char* name : {"", "a:b"}) {
    EXPECT_EQ(db.GetCollection(name).Insert({{"Id", "x"}}).code, ErrorCode::InvalidArgument) << name;
  }
  // A default-made Collection or Database belongs to no file and must answer NotOpen instead of
  // reaching for an environment.
  EXPECT_EQ(Collection().Insert({{"Id", "x"}}).code, ErrorCode::NotOpen);
  EXPECT_EQ(Database().Write([](WriteTransaction&) { return Status::Ok(); }).code, ErrorCode::NotOpen);
}

TEST_F(DocdbDatabaseTest, UpdateReplacesTheWholeDocumentOnlyWhenItExists) {
  Database db = OpenDb();
  Collection items = db.GetCollection("item");
  ASSERT_TRUE(items.Insert({{"Id", "a"}, {"Amount", 1}, {"EquipItemId", "c1"}}));

  auto updated = items.Update({{"Id", "a"}, {"Amount", 5}});
  ASSERT_TRUE(updated.ok());
  EXPECT_TRUE(updated.value);
  EXPECT_EQ(items.FindById("a").value, (json{{"Id", "a"}, {"Amount", 5}})) << "fields left out are gone";

  auto missing = items.Update({{"Id", "zz"}, {"Amount", 5}});
  ASSERT_TRUE(missing.ok()) << "updating a missing document is not a failure";
  EXPECT_FALSE(missing.value);
  EXPECT_FALSE(items.FindById("zz").value.has_value()) << "and does not create one";
}

TEST_F(DocdbDatabaseTest, DeletesByKeyAndByCondition) {
  Database db = OpenDb();
  Collection battles = db.GetCollection("playerBattle");
  ASSERT_TRUE(battles.EnsureTextIndex("PlayerId"));
  ASSERT_TRUE(battles.Insert({{"Id", "b1"}, {"PlayerId", "p1"}, {"BattleResult", 0}}));
  ASSERT_TRUE(battles.Insert({{"Id", "b2"}, {"PlayerId", "p1"}, {"BattleResult", 1}}));
  ASSERT_TRUE(battles.Insert({{"Id", "b3"}, {"PlayerId", "p1"}, {"BattleResult", 0}}));
  ASSERT_TRUE(battles.Insert({{"Id", "b4"}, {"PlayerId", "p2"}, {"BattleResult", 0}}));

  // Both tests must hold: b2 belongs to p1 but has result 1, and b4 has result 0 but belongs to
  // p2, so just b1 and b3 go.
  auto removed = battles.DeleteWhere(Condition::Where("PlayerId", "p1").Equal("BattleResult", 0));
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(removed.value, 2u);
  EXPECT_EQ(Ids(battles.Find({}).value), (std::vector<std::string>{"b2", "b4"}));

  EXPECT_TRUE(battles.Delete("b4").value);
  EXPECT_FALSE(battles.Delete("b4").value) << "a second delete finds nothing";
  EXPECT_EQ(Ids(battles.Find({}).value), std::vector<std::string>{"b2"});
  EXPECT_TRUE(battles.Find(Condition::Where("PlayerId", "p2")).value.empty())
      << "the index lost the deleted one";
  // The Id is free again, and the new document goes to the end.
  ASSERT_TRUE(battles.Insert({{"Id", "b1"}, {"PlayerId", "p1"}}));
  EXPECT_EQ(Ids(battles.Find(Condition::Where("PlayerId", "p1")).value),
            (std::vector<std::string>{"b2", "b1"}));
}

TEST_F(DocdbDatabaseTest, FindsReturnInsertionOrderWhichUpdatesKeep) {
  Database db = OpenDb();
  Collection indexed = db.GetCollection("indexed");
  Collection plain = db.GetCollection("plain");
  ASSERT_TRUE(indexed.EnsureTextIndex("PlayerId"));
  // Sorted, the ids would be a, c, m, x. Inserting them in another order keeps an answer in key
  // order from passing as insertion order.
  for (const char* id : {"m", "c", "x", "a"}) {
    ASSERT_TRUE(indexed.Insert({{"Id", id}, {"PlayerId", "p"}}));
    ASSERT_TRUE(plain.Insert({{"Id", id}, {"PlayerId", "p"}}));
  }
  for (const Collection& c : {indexed, plain}) {
    // "P " has the same normalized form as "p", so m must still be found under "p", and in its
    // first place although it was written last.
    ASSERT_TRUE(c.Update({{"Id", "m"}, {"PlayerId", "P "}}).value);
    const std::vector<std::string> expected{"m", "c", "x", "a"};
    EXPECT_EQ(Ids(c.Find(Condition::Where("PlayerId", "p")).value), expected) << c.Name();
    EXPECT_EQ(c.FindOne(Condition::Where("PlayerId", "p")).value.value().at("Id"), "m") << c.Name();
  }
}

TEST_F(DocdbDatabaseTest, ATransactionAppliesAllOfItsWritesOrNone) {
  Database db = OpenDb();
  Collection items = db.GetCollection("item");
  Collection currencies = db.GetCollection("currency");
  ASSERT_TRUE(items.Insert({{"Id", "keep"}, {"Amount", 1}}));
  ASSERT_TRUE(items.Insert({{"Id", "old"}, {"Amount", 1}}));

  // Does an insert, an update and a delete across two collections, then ends as asked. The count
  // of 2 is "keep" and "new", since "old" is already gone inside the transaction. The body also
  // proves the rollbacks: anything left by an earlier run would make the next insert of "new" a
  // duplicate, and its delete of "old" would find nothing.
  auto halfway = [&](WriteTransaction& txn, bool fail) {
    EXPECT_TRUE(txn.Insert(items, {{"Id", "new"}, {"Amount", 3}}));
    EXPECT_TRUE(txn.Update(items, {{"Id", "keep"}, {"Amount", 9}}).value);
    EXPECT_TRUE(txn.Delete(items, "old").value);
    EXPECT_TRUE(txn.Insert(currencies, {{"Id", "gold"}, {"Amount", 100}}));
    EXPECT_EQ(txn.Find(items, {}).value.size(), 2u) << "a transaction sees its own writes";
    if (fail) return Status::Abort("not enough gold");
    return Status::Ok();
  };
  Status failed = db.Write([&](WriteTransaction& txn) { return halfway(txn, true); });
  EXPECT_EQ(failed.code, ErrorCode::Aborted);
  EXPECT_EQ(failed.message, "not enough gold");
  // The writes succeed before the exception, so this shows that Write undoes them, catches the
  // exception and hands its text back in the status.
  Status threw = db.Write([&](WriteTransaction& txn) -> Status {
    halfway(txn, false);
    throw std::runtime_error("boom");
  });
  EXPECT_EQ(threw.code, ErrorCode::Aborted);
  EXPECT_NE(threw.message.find("boom"), std::string::npos);

  EXPECT_EQ(Ids(items.Find({}).value), (std::vector<std::string>{"keep", "old"}));
  EXPECT_EQ(items.FindById("keep").value.value().at("Amount"), 1);
  EXPECT_TRUE(currencies.Find({}).value.empty()) << "a collection made by a rolled-back write does not exist";

  ASSERT_TRUE(db.Write([&](WriteTransaction& txn) { return halfway(txn, false); }));
  EXPECT_EQ(Ids(items.Find({}).value), (std::vector<std::string>{"keep", "new"}));
  EXPECT_EQ(currencies.FindById("gold").value.value().at("Amount"), 100);
}

TEST_F(DocdbDatabaseTest, AFailedCallInsideAWriteStillCommitsWhenTheBodySucceeds) {
  Database db = OpenDb();
  Collection items = db.GetCollection("item");
  ASSERT_TRUE(items.Insert({{"Id", "a"}}));
  Status status = db.Write([&](WriteTransaction& txn) {
    // The refusal is inspected and then dropped. The status the body returns decides between
    // commit and rollback, so a body that wants a failed call to undo everything must return that
    // status.
    EXPECT_EQ(txn.Insert(items, {{"Id", "a"}}).code, ErrorCode::DuplicateId);
    return txn.Insert(items, {{"Id", "b"}});
  });
  ASSERT_TRUE(status) << "a refused insert changes nothing, so the rest may commit";
  EXPECT_EQ(Ids(items.Find({}).value), (std::vector<std::string>{"a", "b"}));
}

TEST_F(DocdbDatabaseTest, WritesCannotNestOnOneThread) {
  Database db = OpenDb();
  Collection items = db.GetCollection("item");
  // items.Insert starts a write of its own while this thread is already inside one. LMDB admits
  // one writer at a time, so waiting here would block the thread on itself; the call has to return
  // an error at once.
  Status inWrite = db.Write([&](WriteTransaction&) { return items.Insert({{"Id", "a"}}); });
  EXPECT_EQ(inWrite.code, ErrorCode::NestedTransaction);
  // A write inside a read is refused as well, although the outer transaction changes nothing.
  Status inRead = db.Read([&](ReadTransaction&) { return items.Insert({{"Id", "a"}}); });
  EXPECT_EQ(inRead.code, ErrorCode::NestedTransaction);
  EXPECT_FALSE(items.FindById("a").value.has_value());
  // A read inside a write is allowed and sees the committed state only.
  ASSERT_TRUE(db.Write([&](WriteTransaction& txn) {
    EXPECT_TRUE(txn.Insert(items, {{"Id", "b"}}));
    EXPECT_FALSE(items.FindById("b").value.has_value());
    return Status::Ok();
  }));
}

TEST_F(DocdbDatabaseTest, AHandleDroppedInsideItsOwnTransactionLastsUntilTheEnd) {
  Database db = OpenDb();
  ASSERT_TRUE(db.Write([&](WriteTransaction&) {
    db = Database();  // the last handle: the environment must outlive this write
    return Status::Ok();
  }));
  // Opening again checks that the file can be used after its environment outlived the last handle.
  // The same drop is then repeated inside a read.
  Database again = OpenDb();
  ASSERT_TRUE(again.Read([&](ReadTransaction&) {
    again = Database();
    return Status::Ok();
  }));
}

TEST_F(DocdbDatabaseTest, TheMapGrowsInsteadOfFilling) {
  DatabaseSettings tiny;
  // 64 << 10 is 65,536 bytes, while the 3000 fillers below take 900,000 bytes by themselves, so
  // growth cannot be avoided.
  tiny.initialMapSize = 64 << 10;
  core::LogCapture log({.silenceStderr = true});
  Database db = OpenDb(tiny);
  const std::size_t before = db.MapSize();
  Collection items = db.GetCollection("item");
  ASSERT_TRUE(items.EnsureTextIndex("Name"));
  const std::string filler(300, 'f');

  // One transaction far larger than the map: rolled back, grown and run again.
  int runs = 0;
  // Write may call its body more than once: each attempt starts again from the committed state,
  // while variables outside the transaction keep their values. That is why `runs` can count the
  // attempts, and why a body should not depend on being run just once.
  Status big = db.Write([&](WriteTransaction& txn) {
    ++runs;
    for (int i = 0; i < 3000; ++i) {
      Status inserted =
          txn.Insert(items, {{"Id", Numbered("big", i)}, {"Name", Numbered("n", i % 7)}, {"Filler", filler}});
      // Returning the failed insert ends this attempt early, after which Write can enlarge the map
      // and call the body again.
      if (!inserted) return inserted;
    }
    return Status::Ok();
  });
  ASSERT_TRUE(big) << big.message;
  EXPECT_GT(runs, 1);
  // Many small ones: grown ahead of need.
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(items.Insert({{"Id", Numbered("small", i)}, {"Name", "n1"}, {"Filler", filler}}));
  }
  EXPECT_GT(db.MapSize(), 16 * before);
  EXPECT_TRUE(log.Contains(core::LogLevel::Info, "grew its map to"));
  EXPECT_EQ(items.Find({}).value.size(), 3200u);
  // i % 7 spreads 3000 documents over n0 to n6. As 3000 = 7 * 428 + 4, the names n0 to n3 occur
  // 429 times, which is 3000 / 7 + 1. With the 200 small documents, n1 is found 629 times.
  EXPECT_EQ(items.Find(Condition::Where("Name", "N1")).value.size(), 3000u / 7 + 1 + 200);
}

TEST_F(DocdbDatabaseTest, AFullStoreAtItsLimitFailsCleanly) {
  DatabaseSettings capped;
  capped.initialMapSize = 64 << 10;
  // The limit is 262,144 bytes and the fillers below need 1,000,000, so growing can only delay the
  // failure.
  capped.maxMapSize = 256 << 10;
  Database db = OpenDb(capped);
  Collection items = db.GetCollection("item");
  Status status = db.Write([&](WriteTransaction& txn) {
    for (int i = 0; i < 5000; ++i) {
      if (Status s = txn.Insert(items, {{"Id", std::to_string(i)}, {"Filler", std::string(200, 'f')}}); !s)
        return s;
    }
    return Status::Ok();
  });
  EXPECT_EQ(status.code, ErrorCode::Storage);
  EXPECT_NE(status.message.find("size limit"), std::string::npos) << status.message;
  // The failed write must be rolled back whole. That also gives back the room it used, which the
  // small insert needs.
  EXPECT_TRUE(items.Find({}).value.empty());
  EXPECT_TRUE(items.Insert({{"Id", "small"}})) << "the store still works";
}

TEST_F(DocdbDatabaseTest, OpeningSomethingElseGivesAClearError) {
  const auto garbage = folder_ / "garbage.db";
  {
    std::ofstream out(garbage, std::ios::binary);
    // 4096 copies of 15 characters make 61,440 bytes, enough to cover LMDB's header pages, so the
    // refusal has to come from the content and not from a short file.
    for (int i = 0; i < 4096; ++i) out << "not a database ";
  }
  const auto garbageSize = std::filesystem::file_size(garbage);
  std::filesystem::create_directory(folder_ / "folder.db");

  struct Case {
    const char* what;
    std::filesystem::path path;
    const char* says;
  };
  const Case cases[] = {
      {"a file of another kind", garbage, "not a document store file"},
      {"a folder", folder_ / "folder.db", "folder"},
      {"a path whose folder is missing", folder_ / "missing" / "x.db", "No such file"},
  };
  // A failed open must give the reason, name the file and return a handle that reports itself
  // closed.
  for (const auto& c : cases) {
    auto opened = Database::Open(c.path);
    EXPECT_EQ(opened.status.code, ErrorCode::OpenFailed) << c.what;
    EXPECT_NE(opened.status.message.find(c.says), std::string::npos)
        << c.what << ": " << opened.status.message;
    EXPECT_NE(opened.status.message.find(c.path.filename().string()), std::string::npos) << c.what;
    EXPECT_FALSE(opened.value.IsOpen()) << c.what;
  }
  EXPECT_EQ(std::filesystem::file_size(garbage), garbageSize) << "the foreign file is left alone";
}

// A save whose bytes went bad on disk: LMDB would follow its page numbers and
// offsets out of the file (a crash) or write over live pages. Each damage is in
// a real file written by an earlier version.
TEST_F(DocdbDatabaseTest, ADamagedFileIsRefusedWithItsBytesKept) {
  // parent_path of a path that ends in a slash only drops the slash, so QELVAR_TEST_DATA_DIR must
  // come without one for this to reach the fixtures folder beside it.
  const auto fixture =
      std::filesystem::path(QELVAR_TEST_DATA_DIR).parent_path() / "fixtures/saves/docstore/qelvarDb.db";
  std::string sound;
  {
    std::ifstream in(fixture, std::ios::binary);
    sound.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // memcpy is used because a position in the string need not be aligned for the integer. Values
  // are in the machine's own byte order, as LMDB stores them. The helpers do not check bounds: the
  // whole field must lie inside the string.
  auto u16 = [](std::string& b, size_t at) -> uint16_t {
    uint16_t v;
    std::memcpy(&v, &b[at], 2);
    return v;
  };
  auto u64 = [](std::string& b, size_t at) -> uint64_t {
    uint64_t v;
    std::memcpy(&v, &b[at], 8);
    return v;
  };
  auto put16 = [](std::string& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
  auto put64 = [](std::string& b, size_t at, uint64_t v) { std::memcpy(&b[at], &v, 8); };
  // The header page of the last transaction, with the main tree's and the free list's roots.
  const size_t page = 4096;
  std::string probe = sound;
  // Page numbers are turned into byte positions by multiplying by 4096, so a fixture with another
  // page size would put the damage in the wrong places.
  ASSERT_EQ(u16(probe, 40), page);
  // LMDB keeps two header pages at the start of the file and writes them in turn. The one with the
  // higher transaction number, at offset 144, describes the current trees, so the damage has to go
  // there.
  const size_t meta = u64(probe, page + 144) > u64(probe, 144) ? page : 0;
  const uint64_t mainRoot = u64(probe, meta + 128), freeRoot = u64(probe, meta + 80);

  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* says;
  };
  // Each row breaks one field and names words that the message must contain. A page starts with
  // its own number, which the third row makes wrong by one. The fourth moves the first entry to
  // byte 4094 of its page, leaving 2 bytes for an entry whose header alone takes 8.
  const Case cases[] = {
      {"a page size of 0", [&](std::string& b) { put16(b, 40, 0); }, "page size of 0"},
      {"a last page past the end", [&](std::string& b) { put64(b, meta + 136, 1'000'000); }, "past the end"},
      {"a page naming another", [&](std::string& b) { put64(b, mainRoot * page, mainRoot + 1); },
       "names another"},
      {"an entry past its page", [&](std::string& b) { put16(b, mainRoot * page + 16, page - 2); },
       "outside the page"},
      {"a free page that is in use",
       [&](std::string& b) {
         // The position of a page's first entry is stored right after the 16-byte page header.
         const size_t node = freeRoot * page + u16(b, freeRoot * page + 16);
         // An entry has an 8-byte header, with the key's size at byte 6, then the key and the
         // data. Free list data starts with an 8-byte count, so the last + 8 steps over it to the
         // first page number listed. With an 8-byte key, the write lands at node + 24. It declares
         // the main tree's root page free.
         put64(b, node + 8 + u16(b, node + 6) + 8, mainRoot);
       },
       "free list"},
      {"an empty tree with a depth",
       [&](std::string& b) {
         // All bits set is LMDB's mark for a tree without a root. The depth written next belongs
         // to the same tree, the free list, and an empty tree cannot have one.
         put64(b, meta + 80, ~uint64_t{0});
         put16(b, meta + 46, 0xFFFF);
       },
       "empty tree of depth"},
  };
  for (const auto& c : cases) {
    // Each case damages its own copy, so the damages do not add up and the message can be tied to
    // one cause.
    std::string bytes = sound;
    c.damage(bytes);
    const auto file = folder_ / "damaged.db";
    std::filesystem::remove(file);
    // LMDB keeps a lock file beside the database. It is removed too, so that a case does not start
    // with what the one before it left.
    std::filesystem::remove(folder_ / "damaged.db-lock");
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before the open.
    std::ofstream(file, std::ios::binary) << bytes;
    auto opened = Database::Open(file);
    EXPECT_EQ(opened.status.code, ErrorCode::OpenFailed) << c.what;
    EXPECT_NE(opened.status.message.find("damaged"), std::string::npos)
        << c.what << ": " << opened.status.message;
    EXPECT_NE(opened.status.message.find(c.says), std::string::npos)
        << c.what << ": " << opened.status.message;
    std::ifstream in(file, std::ios::binary);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary files.
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == bytes)
        << c.what << ": every byte kept";
  }
  std::ofstream(folder_ / "sound.db", std::ios::binary) << sound;
  // Opening the unchanged copy shows that the refusals above come from the damage and not from the
  // fixture or the way it is copied.
  auto opened = Database::Open(folder_ / "sound.db");
  ASSERT_TRUE(opened.ok()) << "the undamaged file opens: " << opened.status.message;
  EXPECT_EQ(opened.value.GetCollection("player").Find({}).value.size(), 1u);
}

// The check at open must pass every file this module writes: trees of several
// levels, large documents on pages of their own, value lists inside an entry and
// as trees of their own, and free pages left by deletes and updates.
TEST_F(DocdbDatabaseTest, AFileOfEveryPageKindReopensWhole) {
  {
    Database db = OpenDb();
    Collection items = db.GetCollection("items");
    ASSERT_TRUE(items.EnsureTextIndex("Owner"));
    ASSERT_TRUE(db.Write([&](WriteTransaction& txn) {
      for (int i = 0; i < 3000; ++i) {
        // "everyone" gets the 1000 numbers divisible by 3 and "two" gets just 1 and 2, so the
        // index holds a very long and a very short list. One note in 50 has 9000 characters, more
        // than a 4096-byte page can take.
        json doc = {{"Id", "item-" + std::to_string(i)},
                    {"Owner", i % 3 == 0 ? "everyone"
                              : i < 3    ? "two"
                                         : "owner-" + std::to_string(i % 7)},
                    {"Note", std::string(i % 50 == 0 ? 9000 : 40, 'n')}};
        if (Status s = txn.Insert(items, doc); !s) return s;
      }
      return Status::Ok();
    }));
    ASSERT_TRUE(items.DeleteWhere(Condition::Where("Owner", "owner-3")));
    ASSERT_TRUE(
        items.Update({{"Id", "item-0"}, {"Owner", "someone"}, {"Note", std::string(20000, 'x')}}).value);
  }
  // The block above has released the last handle, so this open reads the file anew instead of
  // sharing a live environment.
  auto reopened = Database::Open(folder_ / "store.db");
  ASSERT_TRUE(reopened.ok()) << reopened.status.message;
  Collection items = reopened.value.GetCollection("items");
  // 1000 numbers are divisible by 3, and the update moved item-0 to another owner, leaving 999.
  EXPECT_EQ(items.Find(Condition::Where("Owner", "everyone")).value.size(), 999u);
  EXPECT_EQ(items.Find(Condition::Where("Owner", "two")).value.size(), 2u);
  // 429 of the numbers leave 3 when divided by 7. Of these, 143 are divisible by 3 and belong to
  // "everyone", so the delete takes 286 and 3000 - 286 = 2714 remain.
  EXPECT_EQ(items.Find({}).value.size(), 2714u) << "286 were owner-3's";
  EXPECT_EQ(items.FindById("item-0").value->at("Note").get<std::string>().size(), 20000u);
}

TEST_F(DocdbDatabaseTest, AFileTheSystemRefusesGivesTheSystemsReason) {
  struct Case {
    const char* what;
    std::filesystem::path path;
    const char* says;
  };
  // A file where a folder should be stops every user, root too.
  const auto plain = folder_ / "plain.txt";
  std::ofstream(plain) << "text";
  std::vector<Case> cases{{"a path through a file", plain / "inside.db", "Not a directory"}};
  // Root reads every file, so only other users see a permission refused.
  if (geteuid() != 0) {
    const auto locked = folder_ / "locked.db";
    std::ofstream(locked) << "";
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    cases.push_back({"an unreadable file", locked, "Permission denied"});
  }
  for (const auto& c : cases) {
    auto opened = Database::Open(c.path);
    EXPECT_EQ(opened.status.code, ErrorCode::OpenFailed) << c.what;
    EXPECT_NE(opened.status.message.find(c.says), std::string::npos)
        << c.what << ": " << opened.status.message;
    EXPECT_NE(opened.status.message.find(c.path.filename().string()), std::string::npos) << c.what;
    EXPECT_FALSE(opened.value.IsOpen()) << c.what;
  }
  EXPECT_EQ(std::filesystem::file_size(plain), 4u) << "the file in the way is left alone";
}

TEST_F(DocdbDatabaseTest, OpeningOneFileTwiceSharesItsEnvironment) {
  Database first = OpenDb();
  // The same file is named by a relative path this time, so sharing must be decided by the file
  // and not by how its path is spelled. LMDB does not allow one process to open a file twice at
  // the same time.
  auto relative = std::filesystem::relative(folder_ / "." / "store.db");
  auto second = Database::Open(relative);
  ASSERT_TRUE(second.ok()) << second.status.message;
  EXPECT_TRUE(first.SharesEnvironmentWith(second.value));
  EXPECT_EQ(first.Path(), second.value.Path());

  auto other = Database::Open(folder_ / "other.db");
  ASSERT_TRUE(other.ok());
  EXPECT_FALSE(first.SharesEnvironmentWith(other.value));

  ASSERT_TRUE(first.GetCollection("c").Insert({{"Id", "a"}}));
  first = Database();
  EXPECT_TRUE(second.value.GetCollection("c").FindById("a").value.has_value())
      << "the other handle keeps it open";
  ASSERT_TRUE(second.value.GetCollection("c").Insert({{"Id", "b"}}));
}

TEST_F(DocdbDatabaseTest, ThreadsReadAndWriteWhileTheMapGrows) {
  DatabaseSettings tiny;
  // The 320 documents carry 640,000 bytes of filler against a map of 65,536, so it must grow while
  // other threads use it. LMDB allows a resize only when the process has no transaction active, so
  // growth has to be coordinated with the readers.
  tiny.initialMapSize = 64 << 10;
  Database db = OpenDb(tiny);
  Collection items = db.GetCollection("item");
  ASSERT_TRUE(items.EnsureTextIndex("Owner"));
  constexpr int kWriters = 4, kPerWriter = 40;
  std::atomic<bool> done{false};
  std::atomic<int> badReads{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    // w is copied because the loop changes it. The rest is captured by reference, so the threads
    // must be joined before these locals go out of scope.
    threads.emplace_back([&, w] {
      for (int i = 0; i < kPerWriter; ++i) {
        Status s = db.Write([&](WriteTransaction& txn) {
          // Two documents per write: readers must always see an even count per owner.
          for (int half = 0; half < 2; ++half) {
            json doc{{"Id", std::to_string(w) + Numbered("-", i) + Numbered("-", half)},
                     {"Owner", Numbered("w", w)},
                     {"Filler", std::string(2000, 'f')}};
            // Returning the failure rolls back the first half too, which keeps the count even.
            if (Status inserted = txn.Insert(items, doc); !inserted) return inserted;
          }
          return Status::Ok();
        });
        // A failed write is reported without ending the thread, so the joins below are still
        // reached.
        if (!s) ADD_FAILURE() << s.message;
      }
    });
  }
  for (int r = 0; r < 3; ++r) {
    threads.emplace_back([&, r] {
      while (!done) {
        // Readers ask with a capital W for owners stored with a small one, so the lookup depends
        // on normalized text. The three readers watch writers 0 to 2.
        auto found = items.Find(Condition::Where("Owner", Numbered("W", r)));
        // An odd count means that a reader saw half of a write. A find that fails during growth
        // counts as a bad read as well.
        if (!found.ok() || found.value.size() % 2 != 0) ++badReads;
      }
    });
  }
  // The order matters: readers loop until `done`, so joining them before it is set would wait
  // forever, and setting it before the writers finish would stop the checks while writes still
  // run.
  for (int w = 0; w < kWriters; ++w) threads[static_cast<std::size_t>(w)].join();
  done = true;
  for (std::size_t t = kWriters; t < threads.size(); ++t) threads[t].join();
  EXPECT_EQ(badReads, 0);
  EXPECT_EQ(items.Find({}).value.size(), static_cast<std::size_t>(2 * kWriters * kPerWriter));
}

}  // namespace
}  // namespace qelvar::platform::docdb
