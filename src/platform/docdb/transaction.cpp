#include "platform/docdb/transaction.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/docdb/collection.h"
#include "platform/docdb/internal/environment.h"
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
constexpr std::size_t kMaxNameBytes = 200;

SeqBytes EncodeSeq(Seq seq) {
  SeqBytes bytes{};
  for (int i = 7; i >= 0; --i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(seq & 0xff);
    seq >>= 8;
  }
  return bytes;
}

Seq DecodeSeq(const MDB_val& value) {
  Seq seq = 0;
  const auto* bytes = static_cast<const unsigned char*>(value.mv_data);
  for (std::size_t i = 0; i < 8 && i < value.mv_size; ++i) seq = (seq << 8) | bytes[i];
  return seq;
}

MDB_val Val(const void* data, std::size_t size) {
  return MDB_val{size, const_cast<void*>(data)};
}
MDB_val Val(std::string_view text) {
  return Val(text.data(), text.size());
}
MDB_val Val(const SeqBytes& bytes) {
  return Val(bytes.data(), bytes.size());
}
std::string_view View(const MDB_val& value) {
  return {static_cast<const char*>(value.mv_data), value.mv_size};
}

Status Invalid(std::string message) {
  return Status::Fail(ErrorCode::InvalidArgument, std::move(message));
}

Status CheckCollectionName(const Collection& collection) {
  const std::string& name = collection.Name();
  if (name.empty() || name.size() > kMaxNameBytes || name.find(':') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return Invalid("collection name '" + name + "' must be 1 to 200 bytes without ':'");
  }
  return Status::Ok();
}

Status CheckFieldName(std::string_view field) {
  if (field.empty() || field.size() > kMaxNameBytes || field.find('\0') != std::string_view::npos) {
    return Invalid("field name '" + std::string(field) + "' must be 1 to 200 bytes");
  }
  return Status::Ok();
}

std::string CutIndexKey(std::string normalized) {
  if (normalized.size() > kMaxIndexKeyBytes) {
    std::size_t cut = kMaxIndexKeyBytes;
    while (cut > 0 && (static_cast<unsigned char>(normalized[cut]) & 0xC0) == 0x80) --cut;
    normalized.resize(cut);
  }
  return normalized;
}

// The key a text index files a value under; empty means the value is not indexed.
std::string IndexKey(const Document* field) {
  if (field == nullptr || !field->is_string()) return {};
  return CutIndexKey(NormalizeText(field->get_ref<const std::string&>()));
}

const Document* FieldOf(const Document& document, const std::string& field) {
  auto it = document.find(field);
  return it == document.end() ? nullptr : &*it;
}

bool NumberOf(const Document& value, long double* out) {
  switch (value.type()) {
    case Document::value_t::number_integer:
      *out = static_cast<long double>(value.get<std::int64_t>());
      return true;
    case Document::value_t::number_unsigned:
      *out = static_cast<long double>(value.get<std::uint64_t>());
      return true;
    case Document::value_t::number_float:
      *out = static_cast<long double>(value.get<double>());
      return true;
    default:
      return false;
  }
}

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
  const std::string* field = nullptr;
  std::string text;  // normalized
  long double number = 0;
  bool flag = false;

  bool Matches(const Document& document) const {
    const Document* value = FieldOf(document, *field);
    long double n = 0;
    switch (kind) {
      case Kind::Absent:
        return value == nullptr || value->is_null() || (value->is_string() && IndexKey(value).empty());
      case Kind::Text:
        return value != nullptr && value->is_string() &&
               NormalizeText(value->get_ref<const std::string&>()) == text;
      case Kind::Number:
        return value != nullptr && NumberOf(*value, &n) && n == number;
      case Kind::Bool:
        return value != nullptr && value->is_boolean() && value->get<bool>() == flag;
      case Kind::Less:
        return value != nullptr && NumberOf(*value, &n) && n < number;
    }
    return false;
  }
};

Result<std::vector<PreparedTest>> Prepare(const Condition& condition) {
  std::vector<PreparedTest> tests;
  bool hasLess = false;
  for (const auto& test : condition.tests()) {
    if (Status named = CheckFieldName(test.field); !named) return {{}, named};
    PreparedTest prepared;
    prepared.field = &test.field;
    if (test.comparison == Comparison::Less) {
      if (hasLess) return {{}, Invalid("a condition may hold at most one less-than")};
      if (!NumberOf(test.value, &prepared.number) || std::isnan(prepared.number)) {
        return {{}, Invalid("less-than on '" + test.field + "' needs a number")};
      }
      hasLess = true;
      prepared.kind = PreparedTest::Kind::Less;
    } else if (const auto* text = std::get_if<std::string>(&test.value.storage())) {
      prepared.text = NormalizeText(*text);
      prepared.kind = prepared.text.empty() ? PreparedTest::Kind::Absent : PreparedTest::Kind::Text;
    } else if (const auto* flag = std::get_if<bool>(&test.value.storage())) {
      prepared.kind = PreparedTest::Kind::Bool;
      prepared.flag = *flag;
    } else if (NumberOf(test.value, &prepared.number)) {
      prepared.kind = PreparedTest::Kind::Number;
    }
    tests.push_back(std::move(prepared));
  }
  return {std::move(tests), Status::Ok()};
}

// `settled` is a test the index lookup already answered for this document.
bool MatchesAll(const std::vector<PreparedTest>& tests, const Document& document,
                const PreparedTest* settled) {
  for (const auto& test : tests) {
    if (&test != settled && !test.Matches(document)) return false;
  }
  return true;
}

struct Found {
  Seq seq;
  Document document;
};

// Every call goes through one of these so that LMDB faults poison the transaction.
class Ops {
 public:
  explicit Ops(TxnState& state) : s_(state) {}

  Status Fault(int rc, const std::string& what) {
    if (rc == MDB_MAP_FULL) s_.mapFull = true;
    s_.failure = Status::Fail(ErrorCode::Storage, what + ": " + detail::LmdbError(rc));
    return s_.failure;
  }
  Status Fault(const std::string& what) {
    s_.failure = Status::Fail(ErrorCode::Storage, what);
    return s_.failure;
  }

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
    auto& slot = s_.MutableCatalog().collections[name];
    slot = std::move(made);
    return {&slot, Status::Ok()};
  }

  Result<std::optional<Found>> GetBySeq(const CollectionDbs& dbs, Seq seq) {
    SeqBytes key = EncodeSeq(seq);
    MDB_val k = Val(key), data{};
    int rc = mdb_get(s_.txn, dbs.docs, &k, &data);
    if (rc == MDB_NOTFOUND) return {std::nullopt, Status::Ok()};
    if (rc != 0) return {std::nullopt, Fault(rc, "cannot read a document")};
    try {
      return {Found{seq, Document::parse(View(data))}, Status::Ok()};
    } catch (const std::exception& e) {
      return {std::nullopt, Fault(std::string("a stored document is damaged: ") + e.what())};
    }
  }

  Result<std::optional<Seq>> SeqOf(const CollectionDbs& dbs, std::string_view id) {
    if (id.empty() || id.size() > kMaxIdBytes) return {std::nullopt, Status::Ok()};
    MDB_val k = Val(id), data{};
    int rc = mdb_get(s_.txn, dbs.keys, &k, &data);
    if (rc == MDB_NOTFOUND) return {std::nullopt, Status::Ok()};
    if (rc != 0) return {std::nullopt, Fault(rc, "cannot read a key")};
    return {DecodeSeq(data), Status::Ok()};
  }

  Result<std::optional<Found>> GetById(const CollectionDbs& dbs, std::string_view id) {
    auto seq = SeqOf(dbs, id);
    if (!seq || !seq.value) return {std::nullopt, seq.status};
    return GetBySeq(dbs, *seq.value);
  }

  // The documents meeting the tests, in insertion order, at most `limit` of them.
  Result<std::vector<Found>> Scan(const CollectionDbs& dbs, const std::vector<PreparedTest>& tests,
                                  std::size_t limit) {
    std::vector<Found> found;
    MDB_dbi index = 0;
    std::string indexKey;
    const PreparedTest* settled = nullptr;
    if (!ChooseIndex(dbs, tests, &index, &indexKey, &settled)) return {{}, s_.failure};
    MDB_cursor* cursor = nullptr;
    int rc = mdb_cursor_open(s_.txn, indexKey.empty() ? dbs.docs : index, &cursor);
    if (rc != 0) return {{}, Fault(rc, "cannot read a collection")};
    MDB_val key = Val(indexKey), data{};
    MDB_cursor_op first = indexKey.empty() ? MDB_FIRST : MDB_SET;
    MDB_cursor_op next = indexKey.empty() ? MDB_NEXT : MDB_NEXT_DUP;
    Status status;
    for (rc = mdb_cursor_get(cursor, &key, &data, first); rc == 0 && found.size() < limit;
         rc = mdb_cursor_get(cursor, &key, &data, next)) {
      std::optional<Found> hit;
      if (indexKey.empty()) {
        try {
          hit = Found{DecodeSeq(key), Document::parse(View(data))};
        } catch (const std::exception& e) {
          status = Fault(std::string("a stored document is damaged: ") + e.what());
          break;
        }
      } else {
        auto got = GetBySeq(dbs, DecodeSeq(data));
        if (!got) {
          status = got.status;
          break;
        }
        hit = std::move(got.value);
      }
      if (hit && MatchesAll(tests, hit->document, settled)) found.push_back(std::move(*hit));
    }
    mdb_cursor_close(cursor);
    if (!status) return {{}, status};
    if (rc != 0 && rc != MDB_NOTFOUND) return {{}, Fault(rc, "cannot read a collection")};
    return {std::move(found), Status::Ok()};
  }

  Status Put(MDB_dbi dbi, MDB_val key, MDB_val data, unsigned flags, const char* what) {
    int rc = mdb_put(s_.txn, dbi, &key, &data, flags);
    return rc == 0 ? Status::Ok() : Fault(rc, what);
  }

  Status Del(MDB_dbi dbi, MDB_val key, MDB_val* data, const char* what) {
    int rc = mdb_del(s_.txn, dbi, &key, data);
    return rc == 0 || rc == MDB_NOTFOUND ? Status::Ok() : Fault(rc, what);
  }

  Status IndexAdd(const CollectionDbs& dbs, const Document& document, Seq seq) {
    SeqBytes bytes = EncodeSeq(seq);
    for (const auto& [field, dbi] : dbs.textIndexes) {
      std::string key = IndexKey(FieldOf(document, field));
      if (key.empty()) continue;
      if (Status put = Put(dbi, Val(key), Val(bytes), 0, "cannot write a text index"); !put) return put;
    }
    return Status::Ok();
  }

  Status IndexRemove(const CollectionDbs& dbs, const Document& document, Seq seq) {
    SeqBytes bytes = EncodeSeq(seq);
    for (const auto& [field, dbi] : dbs.textIndexes) {
      std::string key = IndexKey(FieldOf(document, field));
      if (key.empty()) continue;
      MDB_val data = Val(bytes);
      if (Status del = Del(dbi, Val(key), &data, "cannot write a text index"); !del) return del;
    }
    return Status::Ok();
  }

  Status Remove(const CollectionDbs& dbs, const Found& found) {
    SeqBytes bytes = EncodeSeq(found.seq);
    const std::string& id = found.document.at(kIdField).get_ref<const std::string&>();
    if (Status del = Del(dbs.docs, Val(bytes), nullptr, "cannot delete a document"); !del) return del;
    if (Status del = Del(dbs.keys, Val(id), nullptr, "cannot delete a key"); !del) return del;
    return IndexRemove(dbs, found.document, found.seq);
  }

 private:
  // Picks the indexed text equality with the fewest hits; false on a store fault.
  bool ChooseIndex(const CollectionDbs& dbs, const std::vector<PreparedTest>& tests, MDB_dbi* index,
                   std::string* key, const PreparedTest** settled) {
    std::size_t best = SIZE_MAX;
    for (const auto& test : tests) {
      if (test.kind != PreparedTest::Kind::Text) continue;
      auto it = dbs.textIndexes.find(*test.field);
      if (it == dbs.textIndexes.end()) continue;
      std::string candidate = CutIndexKey(test.text);
      MDB_cursor* cursor = nullptr;
      int rc = mdb_cursor_open(s_.txn, it->second, &cursor);
      if (rc != 0) {
        Fault(rc, "cannot read a text index");
        return false;
      }
      MDB_val k = Val(candidate), data{};
      std::size_t count = 0;
      rc = mdb_cursor_get(cursor, &k, &data, MDB_SET);
      if (rc == 0) rc = mdb_cursor_count(cursor, &count);
      mdb_cursor_close(cursor);
      if (rc == MDB_NOTFOUND)
        count = 0;
      else if (rc != 0) {
        Fault(rc, "cannot read a text index");
        return false;
      }
      if (count < best) {
        best = count;
        *index = it->second;
        *key = candidate;
        *settled = candidate.size() == test.text.size() ? &test : nullptr;  // a cut key only narrows
      }
    }
    return true;
  }

  TxnState& s_;
};

// Checks a document and returns its Id and stored form.
Status Serialize(const Document& document, std::string* id, std::string* text) {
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
  try {
    *text = document.dump();
  } catch (const std::exception&) {
    return Status::Fail(ErrorCode::InvalidDocument, "document '" + *id + "' holds text that is not UTF-8");
  }
  return Status::Ok();
}

template <class T>
Result<T> Fail(Status status) {
  return {T{}, std::move(status)};
}

}  // namespace

Status ReadTransaction::Usable(const Collection& collection) const {
  if (!state_->failure.ok()) return state_->failure;
  if (collection.env_.get() != state_->env) {
    return Invalid("collection '" + collection.Name() + "' belongs to another database");
  }
  return CheckCollectionName(collection);
}

Result<std::optional<Document>> ReadTransaction::FindById(const Collection& collection, std::string_view id) {
  if (Status usable = Usable(collection); !usable) return Fail<std::optional<Document>>(usable);
  Ops ops(*state_);
  const CollectionDbs* dbs = ops.Dbs(collection);
  if (dbs == nullptr) return {std::nullopt, Status::Ok()};
  auto found = ops.GetById(*dbs, id);
  if (!found) return Fail<std::optional<Document>>(found.status);
  if (!found.value) return {std::nullopt, Status::Ok()};
  return {std::move(found.value->document), Status::Ok()};
}

Result<std::optional<Document>> ReadTransaction::FindOne(const Collection& collection,
                                                         const Condition& condition) {
  if (Status usable = Usable(collection); !usable) return Fail<std::optional<Document>>(usable);
  auto tests = Prepare(condition);
  if (!tests) return Fail<std::optional<Document>>(tests.status);
  Ops ops(*state_);
  const CollectionDbs* dbs = ops.Dbs(collection);
  if (dbs == nullptr) return {std::nullopt, Status::Ok()};
  auto found = ops.Scan(*dbs, tests.value, 1);
  if (!found) return Fail<std::optional<Document>>(found.status);
  if (found.value.empty()) return {std::nullopt, Status::Ok()};
  return {std::move(found.value.front().document), Status::Ok()};
}

Result<std::vector<Document>> ReadTransaction::Find(const Collection& collection,
                                                    const Condition& condition) {
  if (Status usable = Usable(collection); !usable) return Fail<std::vector<Document>>(usable);
  auto tests = Prepare(condition);
  if (!tests) return Fail<std::vector<Document>>(tests.status);
  Ops ops(*state_);
  const CollectionDbs* dbs = ops.Dbs(collection);
  if (dbs == nullptr) return {{}, Status::Ok()};
  auto found = ops.Scan(*dbs, tests.value, SIZE_MAX);
  if (!found) return Fail<std::vector<Document>>(found.status);
  std::vector<Document> documents;
  documents.reserve(found.value.size());
  for (auto& hit : found.value) documents.push_back(std::move(hit.document));
  return {std::move(documents), Status::Ok()};
}

Status WriteTransaction::Insert(const Collection& collection, const Document& document) {
  if (Status usable = Usable(collection); !usable) return usable;
  std::string id, text;
  if (Status valid = Serialize(document, &id, &text); !valid) return valid;
  Ops ops(*state_);
  auto dbs = ops.CreateDbs(collection);
  if (!dbs) return dbs.status;

  // The next insertion number follows the highest one stored.
  MDB_cursor* cursor = nullptr;
  int rc = mdb_cursor_open(state_->txn, dbs.value->docs, &cursor);
  if (rc != 0) return ops.Fault(rc, "cannot read a collection");
  MDB_val lastKey{}, lastData{};
  rc = mdb_cursor_get(cursor, &lastKey, &lastData, MDB_LAST);
  mdb_cursor_close(cursor);
  if (rc != 0 && rc != MDB_NOTFOUND) return ops.Fault(rc, "cannot read a collection");
  const Seq seq = rc == 0 ? DecodeSeq(lastKey) + 1 : 1;
  SeqBytes bytes = EncodeSeq(seq);

  MDB_val key = Val(id), value = Val(bytes);
  rc = mdb_put(state_->txn, dbs.value->keys, &key, &value, MDB_NOOVERWRITE);
  if (rc == MDB_KEYEXIST) {
    return Status::Fail(ErrorCode::DuplicateId,
                        "a document with Id '" + id + "' already exists in '" + collection.Name() + "'");
  }
  if (rc != 0) return ops.Fault(rc, "cannot write a key");
  if (Status put = ops.Put(dbs.value->docs, Val(bytes), Val(text), MDB_APPEND, "cannot write a document");
      !put)
    return put;
  return ops.IndexAdd(*dbs.value, document, seq);
}

Result<bool> WriteTransaction::Update(const Collection& collection, const Document& document) {
  if (Status usable = Usable(collection); !usable) return Fail<bool>(usable);
  std::string id, text;
  if (Status valid = Serialize(document, &id, &text); !valid) return Fail<bool>(valid);
  Ops ops(*state_);
  const CollectionDbs* dbs = ops.Dbs(collection);
  if (dbs == nullptr) return {false, Status::Ok()};
  auto old = ops.GetById(*dbs, id);
  if (!old) return Fail<bool>(old.status);
  if (!old.value) return {false, Status::Ok()};
  const Seq seq = old.value->seq;
  SeqBytes bytes = EncodeSeq(seq);
  if (Status put = ops.Put(dbs->docs, Val(bytes), Val(text), 0, "cannot write a document"); !put)
    return Fail<bool>(put);
  if (Status removed = ops.IndexRemove(*dbs, old.value->document, seq); !removed) return Fail<bool>(removed);
  if (Status added = ops.IndexAdd(*dbs, document, seq); !added) return Fail<bool>(added);
  return {true, Status::Ok()};
}

Result<bool> WriteTransaction::Delete(const Collection& collection, std::string_view id) {
  if (Status usable = Usable(collection); !usable) return Fail<bool>(usable);
  Ops ops(*state_);
  const CollectionDbs* dbs = ops.Dbs(collection);
  if (dbs == nullptr) return {false, Status::Ok()};
  auto found = ops.GetById(*dbs, id);
  if (!found) return Fail<bool>(found.status);
  if (!found.value) return {false, Status::Ok()};
  if (Status removed = ops.Remove(*dbs, *found.value); !removed) return Fail<bool>(removed);
  return {true, Status::Ok()};
}

Result<std::size_t> WriteTransaction::DeleteWhere(const Collection& collection, const Condition& condition) {
  if (Status usable = Usable(collection); !usable) return Fail<std::size_t>(usable);
  auto tests = Prepare(condition);
  if (!tests) return Fail<std::size_t>(tests.status);
  Ops ops(*state_);
  const CollectionDbs* dbs = ops.Dbs(collection);
  if (dbs == nullptr) return {0, Status::Ok()};
  auto found = ops.Scan(*dbs, tests.value, SIZE_MAX);
  if (!found) return Fail<std::size_t>(found.status);
  for (const auto& hit : found.value) {
    if (Status removed = ops.Remove(*dbs, hit); !removed) return Fail<std::size_t>(removed);
  }
  return {found.value.size(), Status::Ok()};
}

Status WriteTransaction::EnsureTextIndex(const Collection& collection, std::string_view field) {
  if (Status usable = Usable(collection); !usable) return usable;
  if (Status named = CheckFieldName(field); !named) return named;
  Ops ops(*state_);
  auto created = ops.CreateDbs(collection);
  if (!created) return created.status;
  if (created.value->textIndexes.contains(field)) return Status::Ok();

  MDB_dbi dbi = 0;
  const std::string name = "i:" + collection.Name() + ":" + std::string(field);
  if (int rc = mdb_dbi_open(state_->txn, name.c_str(), MDB_CREATE | MDB_DUPSORT, &dbi); rc != 0) {
    return ops.Fault(rc, "cannot create the index of '" + std::string(field) + "'");
  }
  CollectionDbs& dbs = state_->MutableCatalog().collections[collection.Name()];
  CollectionDbs only = dbs;  // index the stored documents under the new index alone
  only.textIndexes = {{std::string(field), dbi}};
  auto all = ops.Scan(only, {}, SIZE_MAX);
  if (!all) return all.status;
  for (const auto& hit : all.value) {
    if (Status added = ops.IndexAdd(only, hit.document, hit.seq); !added) return added;
  }
  dbs.textIndexes.emplace(std::string(field), dbi);
  return Status::Ok();
}

}  // namespace qelvar::platform::docdb
