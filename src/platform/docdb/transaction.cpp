/*
 * Carries out reads and writes of a document store inside an LMDB transaction. A collection has
 * one table from insertion number to document, one from Id to number, and one per text index from
 * normalized text to numbers. A call passes Usable, then has its condition or document checked,
 * then works through Ops, which finds and loads documents and keeps the tables in step. An LMDB
 * fault or damaged document is kept in the shared TxnState and returned by later calls, while
 * refused arguments and duplicate Ids leave the transaction usable.
 */
#include "platform/docdb/transaction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/docdb/collection.h"
#include "platform/docdb/document_builder.h"
#include "platform/docdb/environment.h"
#include "platform/docdb/packed_form.h"
#include "platform/docdb/text_normalize.h"

namespace qelvar::platform::docdb {
namespace {

using detail::CollectionDbs;
using detail::TxnState;
using Seq = std::uint64_t;
using SeqBytes = std::array<unsigned char, 8>;

// LMDB keys and sorted duplicates are at most 511 bytes; text index keys are cut
// below that (at a character boundary) and every hit is checked against the document.
constexpr std::size_t kMaxIdBytes = 500;
constexpr std::size_t kMaxIndexKeyBytes = 400;
// With this limit the longest table name, "i:" + collection + ":" + field, is 2 + 200 + 1 + 200 =
// 403 bytes, which still fits an LMDB key.
constexpr std::size_t kMaxNameBytes = 200;

// Writes the number with its highest byte first, because LMDB compares keys and sorted duplicates
// byte by byte. 255 becomes 00..00 FF and 256 becomes 00..01 00, so 256 sorts after 255, and
// walking a table in key order is walking it in insertion order.
SeqBytes EncodeSeq(Seq seq) {
  SeqBytes bytes{};
  for (int i = 7; i >= 0; --i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(seq & 0xff);
    seq >>= 8;
  }
  return bytes;
}

// Reverses EncodeSeq. A value shorter than 8 bytes is read as far as it goes, so nothing past its
// end is touched.
Seq DecodeSeq(const MDB_val& value) {
  Seq seq = 0;
  const auto* bytes = static_cast<const unsigned char*>(value.mv_data);
  for (std::size_t i = 0; i < 8 && i < value.mv_size; ++i) seq = (seq << 8) | bytes[i];
  return seq;
}

// Wraps the bytes without copying them, so they must outlive the LMDB call. MDB_val has no const
// form, hence the cast.
MDB_val Val(const void* data, std::size_t size) {
  return MDB_val{size, const_cast<void*>(data)};
}
MDB_val Val(std::string_view text) {
  return Val(text.data(), text.size());
}
MDB_val Val(const SeqBytes& bytes) {
  return Val(bytes.data(), bytes.size());
}
// The view points at the bytes LMDB returned and lasts no longer than they do.
std::string_view View(const MDB_val& value) {
  return {static_cast<const char*>(value.mv_data), value.mv_size};
}

Status Invalid(std::string message) {
  return Status::Fail(ErrorCode::InvalidArgument, std::move(message));
}

Status CheckCollectionName(const Collection& collection) {
  const std::string& name = collection.Name();
  // A ':' is refused because it ends the collection part of an index name: "i:a:b:c" can then mean
  // just collection "a" and field "b:c". A NUL is refused because mdb_dbi_open takes a C string
  // and would cut the name there.
  if (name.empty() || name.size() > kMaxNameBytes || name.find(':') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return Invalid("collection name '" + name + "' must be 1 to 200 bytes without ':'");
  }
  return Status::Ok();
}

Status CheckFieldName(std::string_view field) {
  // A field may hold ':' since it is the last part of an index name, but a NUL would cut that name
  // short and let two fields share one table.
  if (field.empty() || field.size() > kMaxNameBytes || field.find('\0') != std::string_view::npos) {
    return Invalid("field name '" + std::string(field) + "' must be 1 to 200 bytes");
  }
  return Status::Ok();
}

// Shortens long text to at most 400 bytes without splitting a character. normalized[cut] is the
// first byte dropped; if it is a continuation byte, the cut moves back to the start of that
// character. A two-byte letter at offsets 399 and 400 gives a key of 399 bytes.
std::string CutIndexKey(std::string normalized) {
  if (normalized.size() > kMaxIndexKeyBytes) {
    std::size_t cut = kMaxIndexKeyBytes;
    while (cut > 0 && (static_cast<unsigned char>(normalized[cut]) & 0xC0) == 0x80) --cut;
    normalized.resize(cut);
  }
  return normalized;
}

// The key a text index files a value under; empty means the value is not indexed.
std::string IndexKey(const std::optional<StoredValue>& field) {
  if (!field || field->type != ValueType::Text) return {};
  return CutIndexKey(NormalizeText(field->text));
}

// Brings the three numeric types to one type so that they compare by value: a stored Int 3 equals
// a condition value of 3.0. Bool, text and other types report false and leave *out untouched.
bool NumberOf(const StoredValue& value, long double* out) {
  switch (value.type) {
    case ValueType::Int:
      *out = static_cast<long double>(value.int64);
      return true;
    case ValueType::UInt:
      *out = static_cast<long double>(value.uint64);
      return true;
    case ValueType::Double:
      *out = static_cast<long double>(value.real);
      return true;
    default:
      return false;
  }
}

// The same conversion for a value given in a condition; the two overloads must cover the same
// types, or a number could be asked for that no stored number can equal.
bool NumberOf(const Value& value, long double* out) {
  const auto& storage = value.storage();
  if (const auto* i = std::get_if<std::int64_t>(&storage)) {
    *out = static_cast<long double>(*i);
    return true;
  }
  if (const auto* u = std::get_if<std::uint64_t>(&storage)) {
    *out = static_cast<long double>(*u);
    return true;
  }
  if (const auto* d = std::get_if<double>(&storage)) {
    *out = static_cast<long double>(*d);
    return true;
  }
  return false;
}

// A field test made ready to run against many documents.
struct PreparedTest {
  enum class Kind { Absent, Text, Number, Bool, Less } kind = Kind::Absent;
  // Points into the Condition, which must outlive the prepared test.
  const std::string* field = nullptr;
  std::string text;  // normalized
  long double number = 0;
  bool flag = false;

  // Tests one document. A field that is missing or of another type fails each kind of test but
  // Absent, so "less than 5" does not match a document without the field.
  bool Matches(const DocumentView& document) const {
    const std::optional<StoredValue> value = document.Get(*field);
    long double n = 0;
    switch (kind) {
      case Kind::Absent:
        // Missing, null and text that normalizes to nothing count as the same: a stored "  "
        // matches a test for absence.
        return !value || value->type == ValueType::Null ||
               (value->type == ValueType::Text && IndexKey(value).empty());
      case Kind::Text:
        return value && value->type == ValueType::Text && NormalizedEquals(value->text, text);
      case Kind::Number:
        return value && NumberOf(*value, &n) && n == number;
      case Kind::Bool:
        return value && value->type == ValueType::Bool && value->flag == flag;
      case Kind::Less:
        return value && NumberOf(*value, &n) && n < number;
    }
    return false;
  }
};

// Turns the condition into tests once per call, so that normalizing the wanted text is not
// repeated for each document. Refusals here are InvalidArgument and do not go through Ops::Fault,
// so the transaction stays usable.
Result<std::vector<PreparedTest>> Prepare(const Condition& condition) {
  std::vector<PreparedTest> tests;
  bool hasLess = false;
  for (const auto& test : condition.tests()) {
    if (Status named = CheckFieldName(test.field); !named) return {{}, named};
    PreparedTest prepared;
    prepared.field = &test.field;
    if (test.comparison == Comparison::Less) {
      if (hasLess) return {{}, Invalid("a condition may hold at most one less-than")};
      // NaN compares false with any number, so it is refused here instead of silently matching
      // nothing. Infinity is accepted.
      if (!NumberOf(test.value, &prepared.number) || std::isnan(prepared.number)) {
        return {{}, Invalid("less-than on '" + test.field + "' needs a number")};
      }
      hasLess = true;
      prepared.kind = PreparedTest::Kind::Less;
    } else if (const auto* text = std::get_if<std::string>(&test.value.storage())) {
      prepared.text = NormalizeText(*text);
      // Text that normalizes to nothing asks for absence: a condition value of " " finds documents
      // whose field is missing, null or blank.
      prepared.kind = prepared.text.empty() ? PreparedTest::Kind::Absent : PreparedTest::Kind::Text;
    } else if (const auto* flag = std::get_if<bool>(&test.value.storage())) {
      prepared.kind = PreparedTest::Kind::Bool;
      // A value that is neither text, bool nor number falls through this chain and keeps the
      // default kind, Absent.
      prepared.flag = *flag;
    } else if (NumberOf(test.value, &prepared.number)) {
      prepared.kind = PreparedTest::Kind::Number;
    }
    tests.push_back(std::move(prepared));
  }
  return {std::move(tests), Status::Ok()};
}

// `settled` is a test the index lookup already answered for this document.
bool MatchesAll(const std::vector<PreparedTest>& tests, const DocumentView& document,
                const PreparedTest* settled) {
  for (const auto& test : tests) {
    if (&test != settled && !test.Matches(document)) return false;
  }
  return true;
}

// A stored document read in place. Its bytes lie in the store's pages, which a later
// write of the same transaction may reuse: what is kept past a write is copied first.
struct Hit {
  Seq seq = 0;
  std::unique_ptr<Document> parsed;  // a document of the JSON text form
  DocumentView view;
};

// The index entries of one document: each text index and the key it files it under.
using IndexEntries = std::vector<std::pair<MDB_dbi, std::string>>;

// Computes the entries a document should have, at most one per index. Insert, update and delete
// all derive entries here, so what is removed later has the same key as what was added. Values
// without a key are left out, because LMDB refuses empty keys.
IndexEntries EntriesOf(const CollectionDbs& dbs, const DocumentView& document) {
  IndexEntries entries;
  for (const auto& [field, dbi] : dbs.textIndexes) {
    std::string key = IndexKey(document.Get(field));
    if (!key.empty()) entries.emplace_back(dbi, std::move(key));
  }
  return entries;
}

std::string IdOf(const DocumentView& document) {
  std::optional<StoredValue> id = document.Get(kIdField);
  return id && id->type == ValueType::Text ? std::string(id->text) : std::string();
}

// Owns an LMDB cursor and closes it on destruction. A cursor of a write transaction must be closed
// before that transaction ends, which holds here because cursors are locals of the Ops methods.
class Cursor {
 public:
  Cursor() = default;
  Cursor(Cursor&& other) noexcept : cursor_(std::exchange(other.cursor_, nullptr)) {}
  // Swapping hands the old cursor to `other`, which closes it when it is destroyed; nothing leaks
  // and self-assignment does no harm.
  Cursor& operator=(Cursor&& other) noexcept {
    std::swap(cursor_, other.cursor_);
    return *this;
  }
  ~Cursor() {
    if (cursor_) mdb_cursor_close(cursor_);
  }
  // Call this on an empty Cursor, since a handle already held would be overwritten without being
  // closed.
  int Open(MDB_txn* txn, MDB_dbi dbi) { return mdb_cursor_open(txn, dbi, &cursor_); }
  MDB_cursor* get() const { return cursor_; }

 private:
  MDB_cursor* cursor_ = nullptr;
};

// Every call goes through one of these so that LMDB faults poison the transaction.
class Ops {
 public:
  explicit Ops(TxnState& state) : s_(state) {}

  // Records the failure in the transaction state, where Usable finds it and refuses later calls. A
  // full map is also flagged apart from the message, so that it can be told from other storage
  // errors.
  Status Fault(int rc, const std::string& what) {
    if (rc == MDB_MAP_FULL) s_.mapFull = true;
    s_.failure = Status::Fail(ErrorCode::Storage, what + ": " + detail::LmdbError(rc));
    return s_.failure;
  }
  Status Fault(const std::string& what) {
    s_.failure = Status::Fail(ErrorCode::Storage, what);
    return s_.failure;
  }

  // Looks the collection up in the catalog of this transaction; null means it has not been
  // created, which readers treat as empty.
  const CollectionDbs* Dbs(const Collection& collection) const {
    const auto& collections = s_.catalog().collections;
    auto it = collections.find(collection.Name());
    return it == collections.end() ? nullptr : &it->second;
  }

  // Opens (creating) the collection's sub-databases inside this write.
  Result<const CollectionDbs*> CreateDbs(const Collection& collection) {
    if (const CollectionDbs* dbs = Dbs(collection)) return {dbs, Status::Ok()};
    CollectionDbs made;
    const std::string& name = collection.Name();
    int rc = mdb_dbi_open(s_.txn, ("d:" + name).c_str(), MDB_CREATE, &made.docs);
    if (rc == 0) rc = mdb_dbi_open(s_.txn, ("k:" + name).c_str(), MDB_CREATE, &made.keys);
    if (rc != 0) return {nullptr, Fault(rc, "cannot create collection '" + name + "'")};
    // The catalog gets the collection after both tables are open, so a failed open leaves no
    // half-filled entry behind.
    auto& slot = s_.MutableCatalog().collections[name];
    slot = std::move(made);
    return {&slot, Status::Ok()};
  }

  // Reads either stored form.
  Status Load(Seq seq, const MDB_val& data, Hit* hit) {
    const std::string_view stored = View(data);
    hit->seq = seq;
    if (detail::IsPacked(stored)) {
      const std::string_view members = stored.substr(1);
      if (!detail::IsWholePacked(members)) return Fault("a stored document is damaged");
      // Scan reuses one Hit, so a document parsed for an earlier row is dropped here.
      hit->parsed.reset();
      hit->view = DocumentViewAccess::Packed(members);
      return Status::Ok();
    }
    try {
      hit->parsed = std::make_unique<Document>(Document::parse(stored));
    } catch (const std::exception& e) {
      return Fault(std::string("a stored document is damaged: ") + e.what());
    }
    if (!hit->parsed->is_object()) return Fault("a stored document is damaged: not an object");
    hit->view = DocumentViewAccess::Parsed(*hit->parsed);
    return Status::Ok();
  }

  // Makes an independent Document from a view. An exception from the conversion becomes a Storage
  // failure, which also blocks the rest of the transaction.
  Result<Document> Build(const DocumentView& view) {
    try {
      return {view.ToDocument(), Status::Ok()};
    } catch (const std::exception& e) {
      return {Document(), Fault(std::string("a stored document is damaged: ") + e.what())};
    }
  }

  // False when nothing is stored under the number.
  Result<bool> GetBySeq(const CollectionDbs& dbs, Seq seq, Hit* hit) {
    SeqBytes key = EncodeSeq(seq);
    MDB_val k = Val(key), data{};
    int rc = mdb_get(s_.txn, dbs.docs, &k, &data);
    if (rc == MDB_NOTFOUND) return {false, Status::Ok()};
    if (rc != 0) return {false, Fault(rc, "cannot read a document")};
    Status loaded = Load(seq, data, hit);
    // The value says whether a document was found and the status whether the read worked. A Result
    // converts to bool by its status, so callers test the two separately.
    return {loaded.ok(), loaded};
  }

  Result<std::optional<Seq>> SeqOf(const CollectionDbs& dbs, std::string_view id) {
    // Serialize lets no such Id be stored, so this is a plain miss. Passing an empty key to LMDB
    // would return an error, which Fault would turn into a failed transaction.
    if (id.empty() || id.size() > kMaxIdBytes) return {std::nullopt, Status::Ok()};
    MDB_val k = Val(id), data{};
    int rc = mdb_get(s_.txn, dbs.keys, &k, &data);
    if (rc == MDB_NOTFOUND) return {std::nullopt, Status::Ok()};
    if (rc != 0) return {std::nullopt, Fault(rc, "cannot read a key")};
    return {DecodeSeq(data), Status::Ok()};
  }

  // Goes from Id to number to document. The first step can end in a fault or in a plain miss; both
  // return false, told apart by the status.
  Result<bool> GetById(const CollectionDbs& dbs, std::string_view id, Hit* hit) {
    auto seq = SeqOf(dbs, id);
    if (!seq || !seq.value) return {false, seq.status};
    return GetBySeq(dbs, *seq.value, hit);
  }

  // Hands the documents meeting the tests to `each`, in insertion order, until it
  // returns false or `limit` have matched.
  Status Scan(const CollectionDbs& dbs, const std::vector<PreparedTest>& tests, std::size_t limit,
              FunctionRef<bool(Hit&)> each) {
    Cursor cursor;
    bool none = false;
    const PreparedTest* settled = nullptr;
    // Must run before the cursor is opened: it may position the cursor on an index, or report that
    // no document can match, in which case no document is read.
    if (Status chosen = ChooseIndex(dbs, tests, &cursor, &none, &settled); !chosen) return chosen;
    if (none) return Status::Ok();
    const bool indexed = cursor.get() != nullptr;
    if (!indexed) {
      if (int rc = cursor.Open(s_.txn, dbs.docs); rc != 0) return Fault(rc, "cannot read a collection");
    }
    MDB_val key{}, data{};
    // On an index the cursor already stands on the first number filed under the key, so that entry
    // is read without moving, and MDB_NEXT_DUP stays within the key. Without an index the walk
    // covers the whole document table.
    const MDB_cursor_op first = indexed ? MDB_GET_CURRENT : MDB_FIRST;
    const MDB_cursor_op next = indexed ? MDB_NEXT_DUP : MDB_NEXT;
    Hit hit;
    std::size_t matched = 0;
    int rc = 0;
    for (rc = mdb_cursor_get(cursor.get(), &key, &data, first); rc == 0 && matched < limit;
         rc = mdb_cursor_get(cursor.get(), &key, &data, next)) {
      // An index row holds a number that leads to the document, while a row of the document table
      // holds the document itself under its number.
      if (indexed) {
        auto got = GetBySeq(dbs, DecodeSeq(data), &hit);
        if (!got) return got.status;
        if (!got.value) continue;
      } else if (Status loaded = Load(DecodeSeq(key), data, &hit); !loaded) {
        return loaded;
      }
      if (!MatchesAll(tests, hit.view, settled)) continue;
      ++matched;
      // Stopping early is a success; a caller that stops because of an error has to keep that
      // error itself, as Find does.
      if (!each(hit)) return Status::Ok();
    }
    // MDB_NOTFOUND is how LMDB reports the end of the table or of the duplicates, so it is the
    // normal end of the loop.
    if (rc != 0 && rc != MDB_NOTFOUND) return Fault(rc, "cannot read a collection");
    return Status::Ok();
  }

  Status Put(MDB_dbi dbi, MDB_val key, MDB_val data, unsigned flags, const char* what) {
    int rc = mdb_put(s_.txn, dbi, &key, &data, flags);
    return rc == 0 ? Status::Ok() : Fault(rc, what);
  }

  Status Del(MDB_dbi dbi, MDB_val key, MDB_val* data, const char* what) {
    int rc = mdb_del(s_.txn, dbi, &key, data);
    // Deleting something that is not there counts as done, so removal does not fail on a missing
    // row.
    return rc == 0 || rc == MDB_NOTFOUND ? Status::Ok() : Fault(rc, what);
  }

  // Documents with the same key are kept as sorted duplicates, the number being the data. Three
  // documents titled "red" are one key with three numbers.
  Status IndexAdd(const IndexEntries& entries, Seq seq) {
    SeqBytes bytes = EncodeSeq(seq);
    for (const auto& [dbi, key] : entries) {
      if (Status put = Put(dbi, Val(key), Val(bytes), 0, "cannot write a text index"); !put) return put;
    }
    return Status::Ok();
  }

  Status IndexRemove(const IndexEntries& entries, Seq seq) {
    SeqBytes bytes = EncodeSeq(seq);
    for (const auto& [dbi, key] : entries) {
      // The number must be passed as data: with a null pointer LMDB would delete all duplicates of
      // the key, and with them the entries of other documents.
      MDB_val data = Val(bytes);
      if (Status del = Del(dbi, Val(key), &data, "cannot write a text index"); !del) return del;
    }
    return Status::Ok();
  }

  // A document to remove, copied out of the store before the first removal.
  struct Doomed {
    Seq seq;
    std::string id;
    IndexEntries entries;
  };

  // Copies the Id and the index keys while the view is still good. After the first delete the page
  // may be reused, and the keys could no longer be computed from it.
  Doomed DoomedOf(const CollectionDbs& dbs, const Hit& hit) {
    return {hit.seq, IdOf(hit.view), EntriesOf(dbs, hit.view)};
  }

  // Takes the document out of all its tables, using just the copies in `doomed`. Leaving out a
  // step would leave an Id or an index entry pointing at a number without a document.
  Status Remove(const CollectionDbs& dbs, const Doomed& doomed) {
    SeqBytes bytes = EncodeSeq(doomed.seq);
    if (Status del = Del(dbs.docs, Val(bytes), nullptr, "cannot delete a document"); !del) return del;
    if (Status del = Del(dbs.keys, Val(doomed.id), nullptr, "cannot delete a key"); !del) return del;
    return IndexRemove(doomed.entries, doomed.seq);
  }

  // Stores a checked document of the packed form under a new insertion number.
  Status InsertPacked(const Collection& collection, const std::string& id, std::string_view packed) {
    auto dbs = CreateDbs(collection);
    if (!dbs) return dbs.status;

    // The next insertion number follows the highest one stored.
    Cursor cursor;
    int rc = cursor.Open(s_.txn, dbs.value->docs);
    if (rc != 0) return Fault(rc, "cannot read a collection");
    MDB_val lastKey{}, lastData{};
    rc = mdb_cursor_get(cursor.get(), &lastKey, &lastData, MDB_LAST);
    if (rc != 0 && rc != MDB_NOTFOUND) return Fault(rc, "cannot read a collection");
    // An empty table starts at 1. If 1, 2 and 3 are stored the next is 4, but if 3 has been
    // deleted the number 3 is given out again, which is why a delete must clear the index entries
    // too.
    const Seq seq = rc == 0 ? DecodeSeq(lastKey) + 1 : 1;
    // Closes the cursor before the writes, as the number has been decoded and the position is not
    // needed any more.
    cursor = Cursor();
    SeqBytes bytes = EncodeSeq(seq);

    MDB_val key = Val(id), value = Val(bytes);
    // MDB_NOOVERWRITE makes the Id table the test for duplicates. It is written before the
    // document, so a duplicate returns without having stored anything, and it bypasses Fault so
    // that the transaction can go on.
    rc = mdb_put(s_.txn, dbs.value->keys, &key, &value, MDB_NOOVERWRITE);
    if (rc == MDB_KEYEXIST) {
      return Status::Fail(ErrorCode::DuplicateId,
                          "a document with Id '" + id + "' already exists in '" + collection.Name() + "'");
    }
    if (rc != 0) return Fault(rc, "cannot write a key");
    // MDB_APPEND needs a key above all stored ones, which the highest number plus one satisfies;
    // LMDB would refuse a smaller key.
    if (Status put = Put(dbs.value->docs, Val(bytes), Val(packed), MDB_APPEND, "cannot write a document");
        !put)
      return put;
    return IndexAdd(EntriesOf(*dbs.value, DocumentViewAccess::Packed(packed.substr(1))), seq);
  }

  // Replaces the stored document with the Id; false when there is none.
  Result<bool> UpdatePacked(const Collection& collection, const std::string& id, std::string_view packed) {
    const CollectionDbs* dbs = Dbs(collection);
    if (dbs == nullptr) return {false, Status::Ok()};
    Hit old;
    auto found = GetById(*dbs, id, &old);
    if (!found || !found.value) return found;
    // Only the entries that change are written; the old ones are copied before the
    // put may reuse their page.
    IndexEntries removed = EntriesOf(*dbs, old.view);
    // `added` comes from the new bytes and `removed` from the old ones; the step below drops what
    // the two share.
    IndexEntries added = EntriesOf(*dbs, DocumentViewAccess::Packed(packed.substr(1)));
    // An entry found on both sides is struck from both lists. Changing a title from "Red" to "red
    // " gives the same key, so its index is not touched; changing it to "blue" leaves one entry to
    // remove and one to add.
    std::erase_if(removed, [&](const auto& entry) {
      auto same = std::find(added.begin(), added.end(), entry);
      if (same == added.end()) return false;
      added.erase(same);
      return true;
    });
    // The document keeps its number, so its place in insertion order does not change and the Id
    // table needs no write.
    SeqBytes bytes = EncodeSeq(old.seq);
    if (Status put = Put(dbs->docs, Val(bytes), Val(packed), 0, "cannot write a document"); !put)
      return {false, put};
    if (Status gone = IndexRemove(removed, old.seq); !gone) return {false, gone};
    if (Status put = IndexAdd(added, old.seq); !put) return {false, put};
    return {true, Status::Ok()};
  }

 private:
  // Picks the indexed text equality with the fewest hits and leaves `cursor` on its
  // first entry; no cursor means a scan of the whole collection. `none`: an index
  // shows that nothing matches.
  Status ChooseIndex(const CollectionDbs& dbs, const std::vector<PreparedTest>& tests, Cursor* cursor,
                     bool* none, const PreparedTest** settled) {
    std::vector<std::pair<const PreparedTest*, MDB_dbi>> candidates;
    for (const auto& test : tests) {
      // Just text equality can use an index. A test for absence cannot, because documents without
      // a key are not filed.
      if (test.kind != PreparedTest::Kind::Text) continue;
      auto it = dbs.textIndexes.find(*test.field);
      if (it != dbs.textIndexes.end()) candidates.emplace_back(&test, it->second);
    }
    std::size_t best = SIZE_MAX;
    for (const auto& [test, dbi] : candidates) {
      const std::string key = CutIndexKey(test->text);
      Cursor candidate;
      int rc = candidate.Open(s_.txn, dbi);
      if (rc != 0) return Fault(rc, "cannot read a text index");
      MDB_val k = Val(key), data{};
      // MDB_SET finds the exact key and stands on its first duplicate. Since a document must meet
      // all the tests, a key that is not there rules out the whole collection.
      rc = mdb_cursor_get(candidate.get(), &k, &data, MDB_SET);
      if (rc == MDB_NOTFOUND) {
        *none = true;
        return Status::Ok();
      }
      std::size_t count = 1;
      // With one index to choose from, its size does not matter.
      if (rc == 0 && candidates.size() > 1) rc = mdb_cursor_count(candidate.get(), &count);
      if (rc != 0) return Fault(rc, "cannot read a text index");
      // With counts of 40, 3 and 7 the cursor on the 3 entries is kept. The assignment swaps the
      // handles, so the one that lost is closed at the end of its round.
      if (count < best) {
        best = count;
        *cursor = std::move(candidate);
        *settled = key.size() == test->text.size() ? test : nullptr;  // a cut key only narrows
      }
      if (best == 1) break;  // no index can do better (a key and a token: the key decides)
    }
    return Status::Ok();
  }

  TxnState& s_;
};

// Checks a document and returns its Id and stored form.
Status Serialize(const Document& document, std::string* id, std::string* packed) {
  // The checks run before any write, so a refused document changes nothing and the transaction
  // stays usable.
  if (!document.is_object())
    return Status::Fail(ErrorCode::InvalidDocument, "a document must be a JSON object");
  auto it = document.find(kIdField);
  if (it == document.end() || !it->is_string()) {
    return Status::Fail(ErrorCode::InvalidDocument, "a document needs a text field \"Id\"");
  }
  *id = it->get<std::string>();
  if (id->empty() || id->size() > kMaxIdBytes) {
    return Status::Fail(ErrorCode::InvalidDocument, "a document \"Id\" must be 1 to 500 bytes");
  }
  // Pack both checks that text is UTF-8 and produces the bytes to store, so it comes last, when
  // the Id is known for the message.
  if (!detail::Pack(document, packed)) {
    return Status::Fail(ErrorCode::InvalidDocument, "document '" + *id + "' holds text that is not UTF-8");
  }
  return Status::Ok();
}

// A builder already holds the packed form, so the Id is read from its bytes behind the marker byte
// and the caller stores those bytes without packing again. The rules match the other overload.
Status Serialize(const DocumentBuilder& document, std::string* id) {
  std::optional<StoredValue> field =
      DocumentViewAccess::Packed(std::string_view(document.Bytes()).substr(1)).Get(kIdField);
  if (!field || field->type != ValueType::Text) {
    return Status::Fail(ErrorCode::InvalidDocument, "a document needs a text field \"Id\"");
  }
  *id = std::string(field->text);
  if (id->empty() || id->size() > kMaxIdBytes) {
    return Status::Fail(ErrorCode::InvalidDocument, "a document \"Id\" must be 1 to 500 bytes");
  }
  if (!document.Valid()) {
    return Status::Fail(ErrorCode::InvalidDocument, "document '" + *id + "' holds text that is not UTF-8");
  }
  return Status::Ok();
}

// Turns a Status into a Result with a default value, for the early returns below.
template <class T>
Result<T> Fail(Status status) {
  return {T{}, std::move(status)};
}

}  // namespace

// Each public call passes through here. A recorded failure comes first, so once a fault has
// occurred callers get it back instead of working on a broken transaction.
Status ReadTransaction::Usable(const Collection& collection) const {
  if (!state_->failure.ok()) return state_->failure;
  // The catalog is searched by name, so without this test a collection of another database would
  // silently be taken for one of the same name here.
  if (collection.env_.get() != state_->env) {
    return Invalid("collection '" + collection.Name() + "' belongs to another database");
  }
  return CheckCollectionName(collection);
}

Result<std::optional<Document>> ReadTransaction::FindById(const Collection& collection, std::string_view id) {
  std::optional<Document> document;
  Status status;
  // The copy is made inside the visitor, while the view is good. A failed copy cannot travel
  // through the visitor's return value, so its status is carried out in `status` and tested after
  // `found`.
  auto found = ViewById(collection, id, [&](const DocumentView& view) {
    auto built = Ops(*state_).Build(view);
    status = built.status;
    if (built) document = std::move(built.value);
    return true;
  });
  if (!found) return Fail<std::optional<Document>>(found.status);
  if (!status) return Fail<std::optional<Document>>(status);
  return {std::move(document), Status::Ok()};
}

Result<std::optional<Document>> ReadTransaction::FindOne(const Collection& collection,
                                                         const Condition& condition) {
  std::optional<Document> document;
  Status built;
  Status status = ForEach(collection, condition, [&](const DocumentView& view) {
    auto made = Ops(*state_).Build(view);
    built = made.status;
    if (made) document = std::move(made.value);
    // Stops at the first match, which is the one with the lowest insertion number, whether or not
    // an index was used.
    return false;
  });
  if (!status) return Fail<std::optional<Document>>(status);
  if (!built) return Fail<std::optional<Document>>(built);
  return {std::move(document), Status::Ok()};
}

Result<std::vector<Document>> ReadTransaction::Find(const Collection& collection,
                                                    const Condition& condition) {
  std::vector<Document> documents;
  Status built;
  Status status = ForEach(collection, condition, [&](const DocumentView& view) {
    auto made = Ops(*state_).Build(view);
    built = made.status;
    // A document that cannot be built ends the scan, and the error is returned without the
    // documents collected so far.
    if (!made) return false;
    documents.push_back(std::move(made.value));
    return true;
  });
  if (!status) return Fail<std::vector<Document>>(status);
  if (!built) return Fail<std::vector<Document>>(built);
  return {std::move(documents), Status::Ok()};
}

Status ReadTransaction::ForEach(const Collection& collection, const Condition& condition,
                                DocumentVisitor each) {
  if (Status usable = Usable(collection); !usable) return usable;
  // The condition is checked before the collection is looked up, so a malformed one is reported
  // even when the collection does not exist.
  auto tests = Prepare(condition);
  if (!tests) return tests.status;
  Ops ops(*state_);
  const CollectionDbs* dbs = ops.Dbs(collection);
  if (dbs == nullptr) return Status::Ok();
  // The view handed to `each` is good during that call alone, because the next row reuses the same
  // Hit.
  return ops.Scan(*dbs, tests.value, SIZE_MAX, [&](Hit& hit) { return each(hit.view); });
}

Result<bool> ReadTransaction::ViewById(const Collection& collection, std::string_view id,
                                       DocumentVisitor each) {
  if (Status usable = Usable(collection); !usable) return Fail<bool>(usable);
  Ops ops(*state_);
  const CollectionDbs* dbs = ops.Dbs(collection);
  if (dbs == nullptr) return {false, Status::Ok()};
  Hit hit;
  auto found = ops.GetById(*dbs, id, &hit);
  // There is at most one document, so what `each` returns is not used.
  if (found && found.value) each(hit.view);
  return found;
}

Result<bool> ReadTransaction::Exists(const Collection& collection, const Condition& condition) {
  if (Status usable = Usable(collection); !usable) return Fail<bool>(usable);
  auto tests = Prepare(condition);
  if (!tests) return Fail<bool>(tests.status);
  Ops ops(*state_);
  const CollectionDbs* dbs = ops.Dbs(collection);
  if (dbs == nullptr) return {false, Status::Ok()};
  bool found = false;
  // One match is enough, and no Document is built for it.
  Status status = ops.Scan(*dbs, tests.value, 1, [&](Hit&) {
    found = true;
    return false;
  });
  return {found, status};
}

Status WriteTransaction::Insert(const Collection& collection, const Document& document) {
  if (Status usable = Usable(collection); !usable) return usable;
  std::string id, packed;
  if (Status valid = Serialize(document, &id, &packed); !valid) return valid;
  // Inserting creates the collection when it is new, whereas Update and the deletes report false
  // or zero for one that does not exist.
  return Ops(*state_).InsertPacked(collection, id, packed);
}

Status WriteTransaction::Insert(const Collection& collection, const DocumentBuilder& document) {
  if (Status usable = Usable(collection); !usable) return usable;
  std::string id;
  if (Status valid = Serialize(document, &id); !valid) return valid;
  return Ops(*state_).InsertPacked(collection, id, document.Bytes());
}

Result<bool> WriteTransaction::Update(const Collection& collection, const Document& document) {
  // False with an Ok status means that no document has this Id; nothing is inserted in its place.
  if (Status usable = Usable(collection); !usable) return Fail<bool>(usable);
  std::string id, packed;
  if (Status valid = Serialize(document, &id, &packed); !valid) return Fail<bool>(valid);
  return Ops(*state_).UpdatePacked(collection, id, packed);
}

Result<bool> WriteTransaction::Update(const Collection& collection, const DocumentBuilder& document) {
  if (Status usable = Usable(collection); !usable) return Fail<bool>(usable);
  std::string id;
  if (Status valid = Serialize(document, &id); !valid) return Fail<bool>(valid);
  return Ops(*state_).UpdatePacked(collection, id, document.Bytes());
}

Result<bool> WriteTransaction::Delete(const Collection& collection, std::string_view id) {
  if (Status usable = Usable(collection); !usable) return Fail<bool>(usable);
  Ops ops(*state_);
  const CollectionDbs* dbs = ops.Dbs(collection);
  if (dbs == nullptr) return {false, Status::Ok()};
  Hit hit;
  auto found = ops.GetById(*dbs, id, &hit);
  if (!found || !found.value) return found;
  // DoomedOf is evaluated as an argument, so the copies are complete before Remove makes its first
  // delete.
  if (Status removed = ops.Remove(*dbs, ops.DoomedOf(*dbs, hit)); !removed) return Fail<bool>(removed);
  return {true, Status::Ok()};
}

Result<std::size_t> WriteTransaction::DeleteWhere(const Collection& collection, const Condition& condition) {
  if (Status usable = Usable(collection); !usable) return Fail<std::size_t>(usable);
  auto tests = Prepare(condition);
  if (!tests) return Fail<std::size_t>(tests.status);
  Ops ops(*state_);
  const CollectionDbs* dbs = ops.Dbs(collection);
  if (dbs == nullptr) return {0, Status::Ok()};
  // Matches are gathered first and removed after the scan has ended. Deleting during the scan
  // would change the tables under its cursor and the pages under its views.
  std::vector<Ops::Doomed> doomed;
  Status scanned = ops.Scan(*dbs, tests.value, SIZE_MAX, [&](Hit& hit) {
    doomed.push_back(ops.DoomedOf(*dbs, hit));
    return true;
  });
  if (!scanned) return Fail<std::size_t>(scanned);
  for (const auto& one : doomed) {
    // A failure part of the way leaves the earlier removals in the open transaction, but it is
    // recorded, so later calls are refused.
    if (Status removed = ops.Remove(*dbs, one); !removed) return Fail<std::size_t>(removed);
  }
  return {doomed.size(), Status::Ok()};
}

Status WriteTransaction::EnsureTextIndex(const Collection& collection, std::string_view field) {
  if (Status usable = Usable(collection); !usable) return usable;
  if (Status named = CheckFieldName(field); !named) return named;
  Ops ops(*state_);
  auto created = ops.CreateDbs(collection);
  if (!created) return created.status;
  // Asking again for an index that exists does nothing, so callers can repeat this call freely.
  if (created.value->textIndexes.contains(field)) return Status::Ok();

  MDB_dbi dbi = 0;
  const std::string name = "i:" + collection.Name() + ":" + std::string(field);
  // MDB_DUPSORT lets one key hold many numbers in sorted order, which IndexAdd, mdb_cursor_count
  // and MDB_NEXT_DUP depend on.
  if (int rc = mdb_dbi_open(state_->txn, name.c_str(), MDB_CREATE | MDB_DUPSORT, &dbi); rc != 0) {
    return ops.Fault(rc, "cannot create the index of '" + std::string(field) + "'");
  }
  CollectionDbs& dbs = state_->MutableCatalog().collections[collection.Name()];
  CollectionDbs only = dbs;  // index the stored documents under the new index alone
  only.textIndexes = {{std::string(field), dbi}};
  std::vector<std::pair<Seq, IndexEntries>> stored;
  // No tests means a walk over the whole collection. Entries are collected first and written
  // afterwards, so that no write happens while the cursor and views are in use.
  Status scanned = ops.Scan(only, {}, SIZE_MAX, [&](Hit& hit) {
    stored.emplace_back(hit.seq, EntriesOf(only, hit.view));
    return true;
  });
  if (!scanned) return scanned;
  for (const auto& [seq, entries] : stored) {
    if (Status added = ops.IndexAdd(entries, seq); !added) return added;
  }
  // The index enters the catalog after the stored documents have been filed. From then on
  // ChooseIndex may pick it, and a missing key there is taken as proof that nothing matches.
  dbs.textIndexes.emplace(std::string(field), dbi);
  return Status::Ok();
}

}  // namespace qelvar::platform::docdb
