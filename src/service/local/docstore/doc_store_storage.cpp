/*
 * Runs each game operation as one transaction on a document-store file. Transact hands the body a
 * DocStoreTransaction, which turns queries and records into store conditions and documents, and it
 * commits only when the body returns true. Store errors inside the body travel as exceptions,
 * which Transact catches and turns into an abort and an error code. Open must have succeeded
 * first, since a storage without an open database refuses every transaction.
 */
#include "service/local/docstore/doc_store_storage.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/core/random.h"
#include "service/game_service_error_code.h"
#include "service/local/docstore/document_form.h"

namespace qelvar::service::local::docstore {

using namespace qelvar::player;
using platform::core::LogError;
using platform::docdb::Collection;
using platform::docdb::Condition;
using platform::docdb::ReadTransaction;
using platform::docdb::Status;
using platform::docdb::WriteTransaction;

namespace {

// Equality on these goes through an index instead of a scan of the collection.
struct IndexedFields {
  // A pointer to member, so the table can be built before a storage exists; Open applies it to its
  // own collections with the .* operator.
  Collection DocStoreStorage::Collections::*collection;
  std::vector<const char*> fields;
};

// Built once on the first call and then shared. The names have to match the documentName of the
// record fields, because conditions are built from those.
const std::vector<IndexedFields>& Indexes() {
  using C = DocStoreStorage::Collections;
  static const std::vector<IndexedFields> indexes = {
      {&C::player, {"Id", "LoginToken", "ProfileName"}},
      {&C::playerItem, {"Id", "PlayerId", "EquipItemId"}},
      {&C::playerAuth, {"PlayerId", "Username"}},
      {&C::playerCurrency, {"PlayerId"}},
      {&C::playerStamina, {"PlayerId"}},
      {&C::playerFormation, {"PlayerId"}},
      {&C::playerUnlockItem, {"PlayerId"}},
      {&C::playerClearStage, {"PlayerId"}},
      {&C::playerBattle, {"PlayerId", "Session"}},
      {&C::playerCurrencyChange, {"PlayerId"}},
      {&C::grantedReceipt, {"PlayerId"}},
  };
  return indexes;
}

// Throwing lets a store error leave the game rules in the middle of an operation, without a status
// check after every call. Transact then aborts, so the writes made before the error are not kept.
void Check(const Status& status, const char* what) {
  if (!status) throw StorageError(std::string(what) + ": " + status.message);
}

// Takes the result by value, so its content can be moved out once the status is known to be good.
template <class T>
T Checked(platform::docdb::Result<T> result, const char* what) {
  Check(result.status, what);
  return std::move(result.value);
}

platform::docdb::Value ToValue(const FieldValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return platform::docdb::Value(*text);
  return platform::docdb::Value(std::get<int64_t>(value));
}

// The record operations of one open store transaction. Reads see the writes made
// before them in the same transaction.
class DocStoreTransaction final : public RecordTransaction {
 public:
  DocStoreTransaction(const DocStoreStorage::Collections& cols, ReadTransaction& read,
                      WriteTransaction* write, DocStoreStorage::Touched& touched)
      : c_(cols), read_(read), write_(write), touched_(touched) {}

  void Select(const Query& query, RecordSink& into) override {
    const RecordKind& kind = query.Kind();
    const Collection& collection = Of(kind);
    int found = 0;
    auto fill = [&](const DocumentView& document) {
      FromView(kind, document, into.Add());
      ++found;
      // The return value tells the store whether to go on: a query for the first match stops after
      // one document, others run to the end.
      return !query.IsFirst();
    };
    // A query by key goes straight to one document. It counts as one read even if nothing is
    // found, and the sink then simply gets no record.
    if (query.IsByKey()) {
      ++touched_.reads;
      Checked(read_.ViewById(collection, KeyOf(query), fill), "cannot read a document");
      return;
    }
    Check(read_.ForEach(collection, ConditionOf(query), fill), "cannot read documents");
    // A search that finds 3 documents counts 3 reads; one that finds none still counts 1, and so
    // does a query for the first match.
    touched_.reads += query.IsFirst() ? 1 : std::max(1, found);
  }

  bool Exists(const Query& query) override {
    const Collection& collection = Of(query.Kind());
    ++touched_.reads;
    if (query.IsByKey()) {
      return Checked(read_.ViewById(collection, KeyOf(query), [](const DocumentView&) { return true; }),
                     "cannot read a document");
    }
    return Checked(read_.Exists(collection, ConditionOf(query)), "cannot read a document");
  }

  void Insert(const RecordKind& kind, const void* record) override {
    ++touched_.writes;
    Check(Writer().Insert(Of(kind), BuildDocument(kind, record)), "cannot insert a document");
  }

  // Like an SQL UPDATE: no document with the id changes nothing. A document
  // written whole is replaced; one written in part keeps its other fields.
  void Update(const RecordKind& kind, const void* record, FieldMask fields) override {
    WriteTransaction& writer = Writer();
    const Collection& collection = Of(kind);
    // Bit 0 stands for the id, which is added so that a caller may leave it out. With stored
    // fields 1111, a mask of 1110 becomes 1111 and the document is replaced without being read; a
    // mask of 0010 becomes 0011, and the stored document is fetched and patched.
    if ((fields | FieldMask{1}) == StoredFields(kind)) {
      ++touched_.writes;
      Checked(writer.Update(collection, BuildDocument(kind, record)), "cannot update a document");
      return;
    }
    // Relies on the first field of every kind being its text id; std::get throws if it holds a
    // number.
    const std::string id = std::get<std::string>(kind.fields[0].get(record));
    std::optional<DocumentBuilder> stored;
    ++touched_.reads;
    Checked(writer.ViewById(collection, id,
                            [&](const DocumentView& document) {
                              // The document is copied into a builder inside the callback, so the
                              // write below does not depend on the view.
                              stored = DocumentBuilder::From(document);
                              return true;
                            }),
            "cannot read a document");
    if (!stored) return;
    // The id bit is masked out so that the patched document keeps its stored id.
    PutFields(kind, record, fields & ~FieldMask{1}, *stored);
    ++touched_.writes;
    Checked(writer.Update(collection, *stored), "cannot update a document");
  }

  void Delete(const Query& query) override {
    const Collection& collection = Of(query.Kind());
    if (query.IsByKey()) {
      ++touched_.writes;
      Checked(Writer().Delete(collection, KeyOf(query)), "cannot delete a document");
      return;
    }
    // The store reports how many documents it removed, so unlike a delete by key this may add 0.
    touched_.writes += static_cast<int>(
        Checked(Writer().DeleteWhere(collection, ConditionOf(query)), "cannot delete documents"));
  }

 private:
  // Compares the text of the names, not the pointers. A new table needs a branch here as well as
  // its member, its place in Open and its index entry.
  const Collection& Of(const RecordKind& kind) const {
    const std::string_view table = kind.table;
    if (table == "player") return c_.player;
    if (table == "playerItem") return c_.playerItem;
    if (table == "playerAuth") return c_.playerAuth;
    if (table == "playerCurrency") return c_.playerCurrency;
    if (table == "playerStamina") return c_.playerStamina;
    if (table == "playerFormation") return c_.playerFormation;
    if (table == "playerUnlockItem") return c_.playerUnlockItem;
    if (table == "playerClearStage") return c_.playerClearStage;
    if (table == "playerBattle") return c_.playerBattle;
    if (table == "playerCurrencyChange") return c_.playerCurrencyChange;
    if (table == "grantedReceipt") return c_.grantedReceipt;
    throw StorageError(std::string("no collection for ") + kind.table);
  }

  // Valid only for a query by key, whose first equality holds the id as text. The reference points
  // into the query, which has to outlive its use.
  static const std::string& KeyOf(const Query& query) {
    return std::get<std::string>(query.Equality(0).value);
  }

  // Tests name their field by its position in the kind; here the position becomes the document's
  // field name.
  static Condition ConditionOf(const Query& query) {
    Condition condition;
    const auto& fields = query.Kind().fields;
    for (size_t i = 0; i < query.EqualityCount(); ++i) {
      const Query::Test& test = query.Equality(i);
      condition.Equal(fields[test.field].documentName, ToValue(test.value));
    }
    if (const Query::Test* less = query.LessThan())
      condition.Less(fields[less->field].documentName, ToValue(less->value));
    return condition;
  }

  // In a read transaction write_ is null, so an attempt to save ends the whole operation as a
  // failure instead of being skipped.
  WriteTransaction& Writer() {
    if (write_ == nullptr) throw StorageError("a read-only transaction cannot save");
    return *write_;
  }

  const DocStoreStorage::Collections& c_;
  ReadTransaction& read_;
  WriteTransaction* write_;
  DocStoreStorage::Touched& touched_;
};

}  // namespace

DocStoreStorage::DocStoreStorage(DocStoreStorageSettings settings,
                                 platform::core::RandomSource* rewindOnRetry)
    : settings_(std::move(settings)), rewindOnRetry_(rewindOnRetry) {
  // Open may fail after the database is already open, while it sets up the indexes. Putting an
  // empty Database in its place makes IsOpen the single test for availability.
  Open();
  if (!openFailure_.empty()) {
    LogError("Game storage cannot open its file: " + openFailure_);
    db_ = platform::docdb::Database();
  }
}

DocStoreStorage::~DocStoreStorage() = default;

void DocStoreStorage::Open() {
  std::error_code ec;
  // An empty file is what a lost save leaves; taking it for a new one would
  // start the player again without a word.
  if (std::filesystem::is_regular_file(settings_.dbPath, ec) && std::filesystem::file_size(settings_.dbPath, ec) == 0 &&
      !ec) {
    openFailure_ = "the save file " + settings_.dbPath + " is empty (it is left as it is)";
    return;
  }
  platform::docdb::DatabaseSettings dbSettings;
  dbSettings.durability = settings_.durability;
  dbSettings.initialMapSize = settings_.initialMapSize;
  auto opened = platform::docdb::Database::Open(settings_.dbPath, dbSettings);
  if (!opened) {
    openFailure_ = opened.status.message;
    return;
  }
  db_ = std::move(opened.value);
  // The order must follow the member order of Collections. All members have the same type, so the
  // compiler would accept two swapped names and records would land in the wrong collection.
  cols_ = Collections{db_.GetCollection("player"),           db_.GetCollection("playerItem"),
                      db_.GetCollection("playerAuth"),       db_.GetCollection("playerCurrency"),
                      db_.GetCollection("playerStamina"),    db_.GetCollection("playerFormation"),
                      db_.GetCollection("playerUnlockItem"), db_.GetCollection("playerClearStage"),
                      db_.GetCollection("playerBattle"),     db_.GetCollection("playerCurrencyChange"),
                      db_.GetCollection("grantedReceipt")};
  // Declaring the indexes also makes every collection, so a fresh file holds all
  // eleven, and a file of an earlier version gains the ones it lacks.
  Status indexed = db_.Write([&](WriteTransaction& txn) {
    for (const IndexedFields& entry : Indexes()) {
      for (const char* name : entry.fields) {
        if (Status made = txn.EnsureTextIndex(cols_.*entry.collection, name); !made) return made;
      }
    }
    return Status::Ok();
  });
  if (!indexed) openFailure_ = "cannot set up '" + settings_.dbPath + "': " + indexed.message;
}

// Empty text means that the storage did its part, also when the body returned false and nothing
// was saved; the body has to report its own reason. An error code means that the storage itself
// failed or the body threw.
std::string DocStoreStorage::Transact(TransactionKind kind, const Body& body) {
  if (!db_.IsOpen()) {
    LogError("Game storage is not available: " + openFailure_);
    return GameServiceErrorCode::UNKNOW;
  }
  // Checked before any state is touched, so a refused inner call leaves the outer transaction's
  // flag and counts as they were.
  if (inTransaction_) {
    LogError("Game storage: a transaction was started inside another");
    return GameServiceErrorCode::UNKNOW;
  }
  inTransaction_ = true;
  std::optional<platform::core::RandomSource> drawsAtStart;
  if (rewindOnRetry_) drawsAtStart = *rewindOnRetry_;
  int runs = 0;
  bool declined = false;
  std::string thrown;
  auto run = [&](ReadTransaction& read, WriteTransaction* write) -> Status {
    // The first run sees runs at 0 and keeps the source as it is; the second sees 1 and restores
    // the copy, so the draws repeat. The results of the earlier run are cleared below for the same
    // reason.
    if (runs++ > 0 && drawsAtStart) *rewindOnRetry_ = *drawsAtStart;
    declined = false;
    thrown.clear();
    lastTouched_ = {};
    DocStoreTransaction txn(cols_, read, write, lastTouched_);
    try {
      if (body(txn)) return Status::Ok();
      declined = true;
      return Status::Abort("the operation failed and saved nothing");
    } catch (const std::exception& e) {
      thrown = e.what();
    } catch (...) {
      thrown = "unknown exception";
    }
    return Status::Abort(thrown);
  };
  // A write passes the same transaction as reader and writer, which is how reads see the writes
  // before them.
  Status status = kind == TransactionKind::Write
                      ? db_.Write([&](WriteTransaction& txn) { return run(txn, &txn); })
                      : db_.Read([&](ReadTransaction& txn) { return run(txn, nullptr); });
  // Reached after a throwing body too, because run catches its exceptions; otherwise every later
  // call would be refused as nested.
  inTransaction_ = false;
  // A declined body counts as handled only if the store ended with Aborted. Any other code is a
  // store failure and is logged, and a thrown exception is one as well, since declined stays
  // false.
  if (status.ok() || (declined && status.code == platform::docdb::ErrorCode::Aborted)) return {};
  LogError("Game storage failure, nothing was saved: " + (thrown.empty() ? status.message : thrown));
  return GameServiceErrorCode::UNKNOW;
}

}  // namespace qelvar::service::local::docstore
