#pragma once
// The one description of each player record kind: its table, its fields (name,
// member, kind) and which forms carry each field. Every store, the wire form and
// copying are driven from it, so a new field is one line here (plus a migration
// of the stores that keep it).

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace qelvar::player {

enum class FieldKind : uint8_t { Text, Int32, Int64, UInt32, Bool };

// A field's value in every form: text, or a whole number in 64 bits.
using FieldValue = std::variant<std::string, int64_t>;

// Which forms carry a field.
enum FieldForm : uint8_t {
  kStored = 1,    // a column of the SQL table and a field of the document
  kWire = 2,      // a member of the JSON record form
  kDocument = 4,  // a field of the document where the SQL table has no column
  kAllForms = kStored | kWire,
};

struct FieldDescriptor {
  const char* name;          // "profileName": the column and the JSON member
  const char* documentName;  // "ProfileName": the document field
  FieldKind kind;
  uint8_t forms;
  FieldValue (*get)(const void* record);
  // Null for an id made of the other fields: reading it back changes nothing.
  void (*set)(void* record, FieldValue&& value);

  bool Stored() const { return (forms & kStored) != 0; }
  bool OnWire() const { return (forms & kWire) != 0; }
  bool InDocument() const { return (forms & (kStored | kDocument)) != 0; }
};

// One record kind. Field 0 is always "id", the key of the stored row.
struct RecordKind {
  const char* table;  // the SQL table and the document collection
  std::span<const FieldDescriptor> fields;

  // Index of a field by name; throws std::logic_error for a name the kind lacks
  // (a programming error, met by the first test that runs the query).
  size_t FieldIndex(std::string_view name) const {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (name == fields[i].name) return i;
    }
    throw std::logic_error(std::string(table) + " has no field '" + std::string(name) + "'");
  }
};

// Bits of field indexes, for updates of some fields of a stored record.
using FieldMask = uint32_t;

namespace detail {

template <class M>
constexpr FieldKind KindOfMember() {
  if constexpr (std::is_same_v<M, std::string>) return FieldKind::Text;
  else if constexpr (std::is_same_v<M, int32_t>) return FieldKind::Int32;
  else if constexpr (std::is_same_v<M, int64_t>) return FieldKind::Int64;
  else if constexpr (std::is_same_v<M, uint32_t>) return FieldKind::UInt32;
  else if constexpr (std::is_same_v<M, bool>) return FieldKind::Bool;
  else static_assert(sizeof(M) == 0, "no field kind for this member type");
}

template <auto Member>
struct MemberTraits;
template <class R, class M, M R::*Member>
struct MemberTraits<Member> {
  using Record = R;
  using Type = M;
};

// Integers wider than the field are cut to its low bits, as the stores have always
// read them (an SQL INTEGER column holds any 64-bit value).
template <class M>
M FromValue(FieldValue&& value) {
  if constexpr (std::is_same_v<M, std::string>) {
    if (auto* text = std::get_if<std::string>(&value)) return std::move(*text);
    return std::to_string(std::get<int64_t>(value));
  } else {
    const int64_t* number = std::get_if<int64_t>(&value);
    const int64_t n = number ? *number : 0;
    if constexpr (std::is_same_v<M, bool>) return n != 0;
    else return static_cast<M>(static_cast<std::make_unsigned_t<M>>(static_cast<uint64_t>(n)));
  }
}

template <auto Member>
FieldValue GetMember(const void* record) {
  using T = MemberTraits<Member>;
  const auto& value = static_cast<const typename T::Record*>(record)->*Member;
  if constexpr (std::is_same_v<typename T::Type, std::string>) return FieldValue(value);
  else return FieldValue(static_cast<int64_t>(value));
}

template <auto Member>
void SetMember(void* record, FieldValue&& value) {
  using T = MemberTraits<Member>;
  static_cast<typename T::Record*>(record)->*Member = FromValue<typename T::Type>(std::move(value));
}

template <class R>
FieldValue GetComputedId(const void* record) {
  return FieldValue(static_cast<const R*>(record)->Id());
}

}  // namespace detail

// A field kept in a member of the record.
template <auto Member>
constexpr FieldDescriptor Field(const char* name, const char* documentName, uint8_t forms = kAllForms) {
  using T = detail::MemberTraits<Member>;
  return {name, documentName, detail::KindOfMember<typename T::Type>(), forms, &detail::GetMember<Member>,
          &detail::SetMember<Member>};
}

// The key of a record whose id is made of its other fields (R::Id()).
template <class R>
constexpr FieldDescriptor ComputedId(uint8_t forms = kStored) {
  return {"id", "Id", FieldKind::Text, forms, &detail::GetComputedId<R>, nullptr};
}

// Copies every field of one record into another of the same kind (an id made
// of the other fields follows them).
void CopyFields(const RecordKind& kind, const void* from, void* to);

}  // namespace qelvar::player
