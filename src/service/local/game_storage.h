#pragma once
// What a store offers the game rules: one transaction per game operation, and
// inside it a handful of record operations on any record kind (select, exists,
// insert, update some fields, delete), driven by the record kinds' one
// description. The SQL file, the document store and the server's stores each
// implement it once; the rules' vocabulary (StorageTransaction) is written once
// above it.

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "player/record_kind.h"

namespace qelvar::service::local {

// Thrown by a store inside a transaction when the store fails (disk full,
// locked or corrupt file, a failed statement). The transaction catches it.
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A conjunction of field tests on one record kind: equalities and at most one
// less-than on a whole-number field. How text compares is the store's: exact in
// SQL, without case and accents in the document store.
struct Ordering {
  uint8_t field = 0;
  uint32_t limit = 0;
};

class Query {
 public:
  struct Test {
    uint8_t field = 0;
    player::FieldValue value;
  };
  static constexpr size_t kMaxEqualities = 4;

  explicit Query(const player::RecordKind& kind) : kind_(&kind) {}
  template <class R>
  static Query Of() {
    return Query(R::Kind());
  }

  Query& Equal(std::string_view field, player::FieldValue value);
  Query& Less(std::string_view field, int64_t bound);
  // At most one record is wanted.
  Query& First() {
    first_ = true;
    return *this;
  }
  // The `limit` records with the highest value of a whole-number field, highest
  // first (the server's lists of recent players; the game's stores never ask).
  Query& NewestFirst(std::string_view field, uint32_t limit);

  const player::RecordKind& Kind() const { return *kind_; }
  size_t EqualityCount() const { return equalityCount_; }
  const Test& Equality(size_t i) const { return equalities_[i]; }
  const Test* LessThan() const { return hasLess_ ? &less_ : nullptr; }
  bool IsFirst() const { return first_; }
  // The field ordered by, and the limit; none when storage order stands.
  const Ordering* Newest() const { return hasNewest_ ? &newest_ : nullptr; }
  // Only "id" is tested, for equality: a look-up by key.
  bool IsByKey() const { return equalityCount_ == 1 && !hasLess_ && equalities_[0].field == 0; }
  // The shape of the query (fields tested, first), the same for every query of
  // one kind that differs only in its values: with the kind, a key for prepared
  // statements.
  uint64_t Shape() const;

 private:
  const player::RecordKind* kind_;
  std::array<Test, kMaxEqualities> equalities_{};
  size_t equalityCount_ = 0;
  Test less_{};
  bool hasLess_ = false;
  bool first_ = false;
  Ordering newest_{};
  bool hasNewest_ = false;
};

// The query's tests as an SQL condition, " WHERE a=?1 AND b=?2 AND c<?3" (the
// equalities, then the bound: the order the values are bound in), the
// placeholders written `marker` and numbered from `first`; empty without tests.
std::string WhereSql(const Query& query, int first, char marker);

// Where a select puts what it finds: one fresh record per stored one, in storage
// order; the store fills its stored fields.
class RecordSink {
 public:
  virtual void* Add() = 0;

 protected:
  ~RecordSink() = default;
};

// The record operations of one open transaction. Valid only inside the body
// handed to GameStorage::Transact. Every method may throw StorageError.
class RecordTransaction {
 public:
  virtual ~RecordTransaction() = default;

  virtual void Select(const Query& query, RecordSink& into) = 0;
  virtual bool Exists(const Query& query) = 0;
  virtual void Insert(const player::RecordKind& kind, const void* record) = 0;
  // Writes the masked fields of the stored record with the record's id (field 0);
  // with none stored, nothing changes.
  virtual void Update(const player::RecordKind& kind, const void* record, player::FieldMask fields) = 0;
  virtual void Delete(const Query& query) = 0;
};

enum class TransactionKind {
  Read,   // the body only looks
  Write,  // the body may save; the store takes its write lock at the start
};

class GameStorage {
 public:
  using Body = std::function<bool(RecordTransaction&)>;

  virtual ~GameStorage() = default;

  // Runs body inside one transaction: commits when it returns true, rolls back
  // when it returns false or throws. Gives the empty string when the body ran and
  // its outcome was kept as it asked. A store failure (at the start, inside the
  // body or at the commit) or a throw from the body rolls everything back, logs
  // an error line and gives the error code to report ("ERROR_UNKNOW"). The body
  // may run more than once (a store may retry it), so its effects stay inside the
  // transaction.
  virtual std::string Transact(TransactionKind kind, const Body& body) = 0;
};

// The mask of the named fields of a kind.
player::FieldMask FieldsOf(const player::RecordKind& kind, std::initializer_list<std::string_view> names);
// Every stored field.
player::FieldMask StoredFields(const player::RecordKind& kind);

}  // namespace qelvar::service::local
