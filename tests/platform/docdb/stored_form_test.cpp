// How documents lie in the file: the packed form read in place, the JSON text form
// of files written before it, and documents damaged on disk.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lmdb.h>
#include <nlohmann/json.hpp>

#include "platform/docdb/database.h"
#include "platform/docdb/document_builder.h"
#include "support/temp_folder.h"

namespace qelvar::platform::docdb {
namespace {

using nlohmann::json;
using support::TempFolder;

// The raw values of one sub-database, read with LMDB itself while no handle of the
// store is open (a process may open a file only once).
class RawFile {
 public:
  // The limit on named sub-databases must be set before the environment is opened, or none could
  // be opened by name. MDB_NOSUBDIR makes the path name the data file itself instead of a folder.
  explicit RawFile(const std::filesystem::path& path) {
    EXPECT_EQ(mdb_env_create(&env_), 0);
    mdb_env_set_maxdbs(env_, 64);
    EXPECT_EQ(mdb_env_open(env_, path.c_str(), MDB_NOSUBDIR, 0600), 0) << path;
  }
  ~RawFile() { mdb_env_close(env_); }

  // Key bytes to value bytes, in key order.
  std::vector<std::pair<std::string, std::string>> Values(const std::string& name) {
    // Keys and values are copied into strings, since LMDB's pointers lead into its map and hold
    // only while the transaction lasts.
    std::vector<std::pair<std::string, std::string>> values;
    MDB_txn* txn = nullptr;
    MDB_dbi dbi = 0;
    MDB_cursor* cursor = nullptr;
    EXPECT_EQ(mdb_txn_begin(env_, nullptr, MDB_RDONLY, &txn), 0);
    EXPECT_EQ(mdb_dbi_open(txn, name.c_str(), 0, &dbi), 0) << name;
    EXPECT_EQ(mdb_cursor_open(txn, dbi, &cursor), 0);
    MDB_val key{}, data{};
    // An empty sub-database fails already at MDB_FIRST, which gives an empty result; otherwise the
    // loop ends when MDB_NEXT finds no further key.
    for (MDB_cursor_op op = MDB_FIRST; mdb_cursor_get(cursor, &key, &data, op) == 0; op = MDB_NEXT) {
      values.emplace_back(std::string(static_cast<const char*>(key.mv_data), key.mv_size),
                          std::string(static_cast<const char*>(data.mv_data), data.mv_size));
    }
    // A cursor of a read transaction has to be closed by hand; aborting then just ends the read,
    // as there is nothing to commit.
    mdb_cursor_close(cursor);
    mdb_txn_abort(txn);
    return values;
  }

  // Overwrites the value when the key exists. The sub-database must exist already, because
  // mdb_dbi_open gets no MDB_CREATE. Going through LMDB bypasses the store's own checks, which
  // lets a test plant bytes that the store would not write itself.
  void Put(const std::string& name, const std::string& key, const std::string& value) {
    MDB_txn* txn = nullptr;
    MDB_dbi dbi = 0;
    ASSERT_EQ(mdb_txn_begin(env_, nullptr, 0, &txn), 0);
    ASSERT_EQ(mdb_dbi_open(txn, name.c_str(), 0, &dbi), 0) << name;
    MDB_val k{key.size(), const_cast<char*>(key.data())}, v{value.size(), const_cast<char*>(value.data())};
    ASSERT_EQ(mdb_put(txn, dbi, &k, &v, 0), 0);
    ASSERT_EQ(mdb_txn_commit(txn), 0);
  }

 private:
  MDB_env* env_ = nullptr;
};

Database Open(const std::filesystem::path& path) {
  auto opened = Database::Open(path);
  EXPECT_TRUE(opened.ok()) << opened.status.message;
  return opened.value;
}

// The dump shows a number's JSON type (5, 5.0) and the members' order.
void ExpectSame(const json& found, const json& expected, const std::string& what) {
  EXPECT_EQ(found.dump(), expected.dump()) << what;
  // The dump prints 5 and 5u alike, so the types are compared as well, for top-level members only.
  for (const auto& [key, value] : expected.items()) {
    ASSERT_TRUE(found.contains(key)) << what << ": " << key;
    EXPECT_EQ(found.at(key).type(), value.type()) << what << ": " << key;
  }
}

TEST(DocdbStoredForm, EveryValueReadsBackAsItWasWritten) {
  TempFolder folder;
  // Chosen for the edges: both integer limits, a whole real that must not turn into an integer,
  // and -0.0, which equals 0.0 under == and shows its sign only in the dump.
  const json document = {{"Id", "every"},
                         {"Int", -5},
                         {"Least", std::numeric_limits<std::int64_t>::min()},
                         {"Most", std::numeric_limits<std::uint64_t>::max()},
                         {"Small", 5u},
                         {"Real", 2.5},
                         {"Whole real", 5.0},
                         {"Negative zero", -0.0},
                         {"True", true},
                         {"False", false},
                         {"Null", nullptr},
                         {"Empty", ""},
                         {"Long", std::string(20000, 'x')},
                         {"Ünïcode ключ", "значение ✓"},
                         {"Array", {1, "two", {{"three", 3.5}}}},
                         {"Object", {{"a", {1, 2}}, {"é", nullptr}}},
                         {"Empty array", json::array()},
                         {"Empty object", json::object()}};
  Database db = Open(folder / "store.db");
  Collection items = db.GetCollection("item");
  ASSERT_TRUE(items.Insert(document));
  ExpectSame(items.FindById("every").value.value(), document, "by id");
  ExpectSame(items.Find(Condition::Where("Int", -5)).value.at(0), document, "by condition");

  ASSERT_TRUE(db.Read([&](ReadTransaction& txn) {
    int seen = 0;
    // The condition is in capitals and the stored text is not, so the match must fold case beyond
    // ASCII.
    Status walked =
        txn.ForEach(items, Condition::Where("Ünïcode ключ", "ЗНАЧЕНИЕ ✓"), [&](const DocumentView& view) {
          ++seen;
          EXPECT_EQ(view.Get("Most")->type, ValueType::UInt);
          EXPECT_EQ(view.Get("Most")->uint64, std::numeric_limits<std::uint64_t>::max());
          EXPECT_EQ(view.Get("Least")->int64, std::numeric_limits<std::int64_t>::min());
          EXPECT_EQ(view.Get("Real")->real, 2.5);
          EXPECT_EQ(view.Get("Long")->text.size(), 20000u);
          EXPECT_EQ(view.Get("Empty")->type, ValueType::Text);
          EXPECT_EQ(view.Get("Null")->type, ValueType::Null);
          EXPECT_EQ(view.Get("Array")->type, ValueType::Nested);
          EXPECT_FALSE(view.Get("Missing").has_value());
          ExpectSame(view.ToDocument(), document, "view");
          return true;
        });
    // Without this count, a walk that matched nothing would skip each check in the callback and
    // still pass.
    EXPECT_EQ(seen, 1);
    return walked;
  }));

  // The JSON text form wrote these as null; so does the packed one.
  ASSERT_TRUE(items.Insert(
      {{"Id", "odd"}, {"NaN", std::nan("")}, {"Infinite", std::numeric_limits<double>::infinity()}}));
  EXPECT_EQ(items.FindById("odd").value, (json{{"Id", "odd"}, {"NaN", nullptr}, {"Infinite", nullptr}}));
}

TEST(DocdbStoredForm, ABuiltDocumentIsStoredAndChangedWithoutAJsonObject) {
  TempFolder folder;
  Database db = Open(folder / "store.db");
  Collection items = db.GetCollection("item");
  ASSERT_TRUE(items.EnsureTextIndex("Name"));
  DocumentBuilder built;
  built.Text("Id", "b")
      .Int("Amount", 3)
      .Text("Name", "Ann")
      .UInt("Amount", 4)
      .Bool("Worn", true)
      .Null("Slot");
  ASSERT_TRUE(db.Write([&](WriteTransaction& txn) { return txn.Insert(items, built); }));
  EXPECT_EQ(items.FindById("b").value,
            (json{{"Id", "b"}, {"Amount", 4u}, {"Name", "Ann"}, {"Worn", true}, {"Slot", nullptr}}))
      << "a field set twice keeps its last value";

  ASSERT_TRUE(db.Write([&](WriteTransaction& txn) {
    // Carries the copy out of the view's callback, so that the update runs after the read has
    // finished.
    std::optional<DocumentBuilder> next;
    auto found = txn.ViewById(items, "b", [&](const DocumentView& view) {
      next = DocumentBuilder::From(view);
      return true;
    });
    // next is set only in the callback, so it may be dereferenced only after this check.
    if (!found.value) return Status::Abort("not found");
    // Fields not named here keep their values, and removing one that does not exist is no error.
    next->Text("Name", "Cy").Remove("Slot").Remove("Absent");
    return txn.Update(items, *next).status;
  }));
  EXPECT_EQ(items.FindById("b").value, (json{{"Id", "b"}, {"Amount", 4u}, {"Name", "Cy"}, {"Worn", true}}));
  EXPECT_EQ(items.Find(Condition::Where("Name", "cy")).value.size(), 1u) << "the index follows";
  EXPECT_TRUE(items.Find(Condition::Where("Name", "ann")).value.empty());

  struct Refused {
    const char* what;
    DocumentBuilder document;
  };
  // Each entry breaks one rule. The bytes ff and c0 never occur in valid UTF-8, so the last two
  // show that both text values and field names are checked.
  const Refused refused[] = {
      {"no Id", DocumentBuilder().Int("Amount", 1)},
      {"numeric Id", DocumentBuilder().Int("Id", 1)},
      {"overlong Id", DocumentBuilder().Text("Id", std::string(600, 'x'))},
      {"text that is not UTF-8", DocumentBuilder().Text("Id", "c").Text("Name", "\xff")},
      {"a field name that is not UTF-8", DocumentBuilder().Text("Id", "c").Int("\xc0\xaf", 1)},
  };
  for (const auto& r : refused) {
    Status status = db.Write([&](WriteTransaction& txn) { return txn.Insert(items, r.document); });
    EXPECT_EQ(status.code, ErrorCode::InvalidDocument) << r.what << ": " << status.message;
  }
  // Only "b" is left: no refused document was stored.
  EXPECT_EQ(items.Find({}).value.size(), 1u);
}

// A file written before the packed form keeps JSON text documents: they read, match
// and update as before, and a document written again takes the packed form.
TEST(DocdbStoredForm, AFileOfJsonTextDocumentsReadsAndUpdates) {
  TempFolder folder;
  const auto path = folder / "old.db";
  std::filesystem::copy_file(
      std::filesystem::path(QELVAR_TEST_DATA_DIR).parent_path() / "fixtures/saves/docstore/qelvarDb.db",
      path);
  std::map<std::string, std::vector<json>> stored;
  {
    // The braces close the raw environment before the store opens the same file below.
    RawFile raw(path);
    for (const char* name : {"player", "playerItem", "playerAuth", "playerCurrency", "playerClearStage"}) {
      for (const auto& [key, text] : raw.Values(std::string("d:") + name)) {
        ASSERT_EQ(text.front(), '{') << name << " holds only JSON text";
        stored[name].push_back(json::parse(text));
      }
    }
  }
  // The steps below need at least three items: one is updated, one is deleted, and the last must
  // still be JSON text.
  ASSERT_FALSE(stored["playerItem"].empty());
  const json player = stored["player"].at(0);
  const std::string playerId = player.at("Id");
  {
    Database db = Open(path);
    for (const auto& [name, documents] : stored) {
      // Find without a condition must return the documents in key order, as the raw read did.
      EXPECT_EQ(db.GetCollection(name).Find({}).value, documents) << name;
      // The player's own document must not match, as its id lies under Id; every document of the
      // other collections must belong to this one player.
      EXPECT_EQ(db.GetCollection(name).Find(Condition::Where("PlayerId", playerId)).value.size(),
                name == "player" ? 0u : documents.size())
          << name << " through its index";
    }
    Collection items = db.GetCollection("playerItem");
    const json first = stored["playerItem"].at(0);
    ASSERT_TRUE(db.Read([&](ReadTransaction& txn) {
      auto found = txn.ViewById(items, first.at("Id").get<std::string>(), [&](const DocumentView& view) {
        EXPECT_EQ(view.Get("DataId")->text, first.at("DataId").get<std::string>());
        // nlohmann parses an integer without a minus sign as unsigned, and the view has to agree
        // with it.
        EXPECT_EQ(view.Get("Amount")->type, ValueType::UInt) << "as JSON text reads a count";
        return true;
      });
      EXPECT_TRUE(found.value);
      return found.status;
    }));

    // One item changes owner and another is deleted, so two leave the player's result: of 5 items,
    // 3 would still be found.
    json moved = first;
    moved["PlayerId"] = "someone else";
    ASSERT_TRUE(items.Update(moved).value);
    ASSERT_TRUE(items.Delete(stored["playerItem"].at(1).at("Id").get<std::string>()).value);
    EXPECT_EQ(items.Find(Condition::Where("PlayerId", playerId)).value.size(),
              stored["playerItem"].size() - 2)
        << "the old document's index entry went with it";
    EXPECT_EQ(items.FindOne(Condition::Where("PlayerId", "SOMEONE ELSE")).value, moved);
  }
  // The database above is closed by its block. The updated item kept its key and so still comes
  // first; of 5 items, 4 would remain.
  RawFile raw(path);
  const auto items = raw.Values("d:playerItem");
  ASSERT_EQ(items.size(), stored["playerItem"].size() - 1);
  EXPECT_EQ(items.front().second.front(), '\x01') << "written again in the packed form";
  EXPECT_EQ(items.back().second.front(), '{') << "the others are left as they were";
}

// Lookup, scan and delete must each report a Storage error, for the packed form and for JSON text
// alike.
TEST(DocdbStoredForm, ADamagedDocumentIsAStoreFaultNotACrash) {
  // The packed cases go by form byte, key length, key, tag and value: 01 05 "Id" promises five key
  // bytes and has two, and an "s" text of length 3 is followed by only "ab". That literal is split
  // because \x03ab would be read as one escape.
  const std::pair<const char*, std::string> cases[] = {
      {"a key longer than the document", std::string("\x01\x05Id", 4)},
      {"a key without its tag", std::string("\x01\x02Id", 4)},
      {"an unknown tag", std::string("\x01\x02Idx", 5)},
      {"a text longer than the document", std::string("\x01\x02Ids\x03"
                                                      "ab",
                                                      8)},
      {"a number cut short", std::string("\x01\x02Idi\x01\x02", 7)},
      {"a length that never ends",
       std::string("\x01\x02Ids\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 16)},
      {"JSON text cut short", "{\"Id\": "},
      {"JSON text that is not an object", "[1, 2]"},
  };
  for (const auto& [what, bytes] : cases) {
    TempFolder folder;
    const auto path = folder / "store.db";
    {
      Database db = Open(path);
      ASSERT_TRUE(db.GetCollection("item").Insert({{"Id", "a"}, {"Amount", 1}}));
    }
    // The eight bytes are the key of the first document in a fresh store, 1 with its high byte
    // first, so the put replaces "a". The temporary RawFile closes at the end of the statement,
    // before the store is opened again.
    RawFile(path).Put("d:item", std::string(7, '\0') + "\x01", bytes);
    Database db = Open(path);
    Collection items = db.GetCollection("item");
    EXPECT_EQ(items.FindById("a").status.code, ErrorCode::Storage) << what;
    auto all = items.Find({});
    EXPECT_EQ(all.status.code, ErrorCode::Storage) << what;
    EXPECT_NE(all.status.message.find("damaged"), std::string::npos) << what << ": " << all.status.message;
    EXPECT_EQ(items.Delete("a").status.code, ErrorCode::Storage) << what;
  }
}

}  // namespace
}  // namespace qelvar::platform::docdb
