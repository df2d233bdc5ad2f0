/*
 * Assembles a storage query from field tests and renders it as a WHERE clause or as a number
 * describing its form. Tests hold field indexes of the record kind, and their values stay out of
 * both outputs. The mask helpers at the end use the same indexes as bit positions.
 */
#include "service/local/game_storage.h"

namespace qelvar::service::local {

Query& Query::Equal(std::string_view field, player::FieldValue value) {
  if (equalityCount_ == kMaxEqualities) throw std::logic_error("a query tests at most four equalities");
  equalities_[equalityCount_++] = {static_cast<uint8_t>(kind_->FieldIndex(field)), std::move(value)};
  return *this;
}

// Markers are numbered from first, equalities in the order added and the less-than last, so values
// must be bound in that order. Two equalities and a less-than with first 2 and marker '$' give "
// WHERE a=$2 AND b=$3 AND c<$4". Ordering and limit are not rendered.
std::string WhereSql(const Query& query, int first, char marker) {
  std::string sql;
  int index = first;
  auto test = [&](const Query::Test& t, const char* op) {
    if (!sql.empty()) sql += " AND ";
    sql += query.Kind().fields[t.field].name;
    sql += op;
    sql += marker;
    sql += std::to_string(index++);
  };
  for (size_t i = 0; i < query.EqualityCount(); ++i) test(query.Equality(i), "=");
  if (const Query::Test* less = query.LessThan()) test(*less, "<");
  return sql.empty() ? std::string() : " WHERE " + sql;
}

// The bound is exclusive, and a second call replaces the first.
Query& Query::Less(std::string_view field, int64_t bound) {
  less_ = {static_cast<uint8_t>(kind_->FieldIndex(field)), bound};
  hasLess_ = true;
  return *this;
}

Query& Query::NewestFirst(std::string_view field, uint32_t limit) {
  newest_ = {static_cast<uint8_t>(kind_->FieldIndex(field)), limit};
  hasNewest_ = true;
  return *this;
}

uint64_t Query::Shape() const {
  // Fields are below 16: four bits each for the equalities, then the less-than,
  // the count and the flag.
  uint64_t shape = 0;
  for (size_t i = 0; i < equalityCount_; ++i) shape = (shape << 4) | equalities_[i].field;
  // The added 16 tells a test on field 0 from no test. One equality on field 2 alone, with the
  // flag unset, gives 32832. The record kind is not encoded.
  shape = (shape << 5) | (hasLess_ ? 16u + less_.field : 0u);
  shape = (shape << 3) | equalityCount_;
  shape = (shape << 1) | (first_ ? 1u : 0u);
  // The limit is bound like a value: only the field shapes the statement.
  shape = (shape << 5) | (hasNewest_ ? 16u + newest_.field : 0u);
  return shape;
}

player::FieldMask FieldsOf(const player::RecordKind& kind, std::initializer_list<std::string_view> names) {
  player::FieldMask mask = 0;
  // Names at indexes 0 and 3 give mask 9; repeating a name changes nothing.
  for (std::string_view name : names) mask |= player::FieldMask{1} << kind.FieldIndex(name);
  return mask;
}

player::FieldMask StoredFields(const player::RecordKind& kind) {
  player::FieldMask mask = 0;
  for (size_t i = 0; i < kind.fields.size(); ++i) {
    if (kind.fields[i].Stored()) mask |= player::FieldMask{1} << i;
  }
  return mask;
}

}  // namespace qelvar::service::local
