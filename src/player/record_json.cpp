/*
 * Converts records to and from JSON by walking a kind's field descriptors, so no record type is
 * named here. Both directions pass values through FieldValue, where numbers and booleans travel as
 * int64_t. Reading checks each member separately: a bad one is added to problems and the rest are
 * still read.
 */
#include "player/record_json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

namespace qelvar::player {

namespace {

template <class T>
int64_t Limit(bool high) {
  return high ? static_cast<int64_t>(std::numeric_limits<T>::max())
              : static_cast<int64_t>(std::numeric_limits<T>::min());
}

std::pair<int64_t, int64_t> RangeOf(FieldKind kind) {
  switch (kind) {
    case FieldKind::Int32: return {Limit<int32_t>(false), Limit<int32_t>(true)};
    case FieldKind::UInt32: return {0, Limit<uint32_t>(true)};
    case FieldKind::Bool: return {0, 1};
    case FieldKind::Int64:
    case FieldKind::Text: break;
  }
  return {Limit<int64_t>(false), Limit<int64_t>(true)};
}

// The member as a whole number within the field's range, or false when it is none.
bool WholeNumber(const nlohmann::json& value, FieldKind kind, int64_t& out) {
  const auto [lo, hi] = RangeOf(kind);
  // Must come before the signed test, because is_number_integer is also true for unsigned values.
  // Comparing as uint64_t keeps values above the int64_t maximum from wrapping negative:
  // 5000000000 for an Int32 gives 2147483647.
  if (value.is_number_unsigned()) {
    const uint64_t n = value.get<uint64_t>();
    out = n > static_cast<uint64_t>(hi) ? hi : static_cast<int64_t>(n);
    return true;
  }
  if (value.is_number_integer()) {
    out = std::clamp(value.get<int64_t>(), lo, hi);
    return true;
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // 3.0 is accepted as 3, while 3.5, NaN and infinities are refused.
    if (!std::isfinite(d) || d != std::trunc(d)) return false;
    // The ends are tested before the cast, since casting an out-of-range double is undefined. The
    // int64_t maximum rounds up to 2^63 as a double, hence >= and not >.
    if (d <= static_cast<double>(lo)) out = lo;
    else if (d >= static_cast<double>(hi)) out = hi;
    else out = static_cast<int64_t>(d);
    return true;
  }
  return false;
}

}  // namespace

nlohmann::json RecordToJson(const RecordKind& kind, const void* record) {
  nlohmann::json json = nlohmann::json::object();
  for (const FieldDescriptor& field : kind.fields) {
    if (!field.OnWire()) continue;
    FieldValue value = field.get(record);
    if (auto* text = std::get_if<std::string>(&value)) {
      json[field.name] = std::move(*text);
    } else if (field.kind == FieldKind::Bool) {
      json[field.name] = std::get<int64_t>(value) != 0;
    } else {
      json[field.name] = std::get<int64_t>(value);
    }
  }
  return json;
}

void RecordFromJson(const RecordKind& kind, const nlohmann::json& json, void* record,
                    std::vector<std::string>& problems) {
  if (!json.is_object()) {
    problems.push_back(std::string(kind.table) + ": not an object");
    return;
  }
  for (const FieldDescriptor& field : kind.fields) {
    // A computed id has no setter, so it is skipped even if its kind puts it on the wire.
    if (!field.OnWire() || !field.set) continue;
    auto it = json.find(field.name);
    if (it == json.end() || it->is_null()) continue;
    if (field.kind == FieldKind::Text) {
      if (!it->is_string()) {
        problems.push_back(std::string(field.name) + ": not text");
        continue;
      }
      field.set(record, FieldValue(it->get<std::string>()));
      continue;
    }
    // A Bool sent as a number falls through to WholeNumber, whose range 0 to 1 turns 7 into true
    // and -3 into false.
    if (field.kind == FieldKind::Bool && it->is_boolean()) {
      field.set(record, FieldValue(int64_t{it->get<bool>() ? 1 : 0}));
      continue;
    }
    int64_t number = 0;
    if (!WholeNumber(*it, field.kind, number)) {
      problems.push_back(std::string(field.name) + ": not a whole number");
      continue;
    }
    field.set(record, FieldValue(number));
  }
}

}  // namespace qelvar::player
