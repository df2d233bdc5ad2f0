/*
 * Converts game operations to event data and results to script data, and reads both back. Writing
 * goes through EncodeMembers, which visits the members with ForEachMember and lets Encode pick a
 * JSON form by C++ type; DecodeMembers and Decode mirror this for reading. A Reading carries the
 * mode through the nested calls: ReadEvent is strict and rejects the event on a problem, while
 * ReadScriptData turns problems into warnings and keeps whatever could be read. A member type
 * without a wire form stops the build.
 */
#include "service/wire/event_codec.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "player/record_json.h"
#include "service/game_service_error_code.h"

namespace qelvar::service::wire {

using nlohmann::json;

namespace {

// Element exists only in the specialisation, so it may be named only inside a branch that has
// already tested value.
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {
  using Element = T;
};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
  using Element = T;
};

// --- writing ------------------------------------------------------------------

template <class T>
json Encode(const T& value) {
  // bool has to be matched before the integral branch: is_integral_v<bool> is true, so it would
  // otherwise go out as 0 or 1, which Decode refuses for a bool.
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
    return value;
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<int64_t>(value);
  } else if constexpr (std::is_same_v<T, ItemAmounts>) {
    json object = json::object();
    for (const auto& [id, amount] : value) object[id] = amount;
    return object;
  } else if constexpr (IsSharedPtr<T>::value) {
    // A null record becomes JSON null, which both callers of Encode leave out instead of writing.
    if (!value) return nullptr;
    return player::RecordToJson(IsSharedPtr<T>::Element::Kind(), value.get());
  } else if constexpr (IsVector<T>::value) {
    json array = json::array();
    for (const auto& element : value) {
      // Null elements are dropped, so the array can be shorter than the vector: {a, null, b} goes
      // out as two elements and b moves to index 1.
      json encoded = Encode(element);
      if (!encoded.is_null()) array.push_back(std::move(encoded));
    }
    return array;
  } else {
    static_assert(sizeof(T) == 0, "no wire form for this member type");
  }
}

// A member that encodes to null gets no key at all. A lenient reader then leaves that member as
// constructed, while a strict one reports it as missing.
template <class T>
json EncodeMembers(const T& object) {
  json out = json::object();
  ForEachMember(object, [&](const char* name, const auto& value) {
    json encoded = Encode(value);
    if (!encoded.is_null()) out[name] = std::move(encoded);
  });
  return out;
}

// --- reading ------------------------------------------------------------------

// A whole number within T's range; floats that hold one are taken, others are not.
template <class T>
bool WholeNumber(const json& value, T& out, bool saturate) {
  constexpr auto lo = static_cast<long double>(std::numeric_limits<T>::min());
  constexpr auto hi = static_cast<long double>(std::numeric_limits<T>::max());
  long double n;
  // The unsigned test comes first because is_number_integer is also true for unsigned values, and
  // reading one above the int64_t maximum as signed would turn it negative.
  if (value.is_number_unsigned()) {
    n = static_cast<long double>(value.get<uint64_t>());
  } else if (value.is_number_integer()) {
    n = static_cast<long double>(value.get<int64_t>());
  } else if (value.is_number_float()) {
    const double d = value.get<double>();
    // The finite test is needed on its own: trunc(infinity) equals infinity, so the second
    // comparison alone would let it through.
    if (!std::isfinite(d) || d != std::trunc(d)) return false;
    n = d;
  } else {
    return false;
  }
  // For an int32_t, 3000000000 becomes 2147483647 when saturating and is refused otherwise. The
  // check also keeps the cast below within T's range.
  if (n < lo || n > hi) {
    if (!saturate) return false;
    n = std::clamp(n, lo, hi);
  }
  out = static_cast<T>(n);
  return true;
}

// The mode and findings of one read, shared by reference across all nested Decode calls. Strict
// reading reports through failure, lenient reading through warnings.
struct Reading {
  bool strict;  // requests: every member present and of its type
  const data::GameDatabase* database = nullptr;
  std::vector<std::string>* warnings = nullptr;
  std::string failure;

  // Strict reading keeps only the first problem, which is also the most precise one: a bad amount
  // is reported with its item id before the enclosing member is reported as being of another type,
  // and that later text is dropped.
  void Problem(const std::string& what) {
    if (strict) {
      if (failure.empty()) failure = what;
    } else if (warnings) {
      warnings->push_back(what);
    }
  }
};

// Returns false when the value does not fit T and then leaves `out` untouched; naming the problem
// is up to the caller. `where` is the path used in messages, such as "items/3".
template <class T>
bool Decode(const json& value, T& out, Reading& reading, const std::string& where) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) return false;
    out = value.get<std::string>();
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) return false;
    out = value.get<bool>();
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    return WholeNumber(value, out, !reading.strict);
  } else if constexpr (std::is_same_v<T, ItemAmounts>) {
    if (!value.is_object()) return false;
    ItemAmounts amounts;
    for (const auto& [id, amount] : value.items()) {
      int32_t n = 0;
      // A bad amount fails the whole map in strict mode; in lenient mode only that entry is
      // skipped and the others are kept.
      if (!WholeNumber(amount, n, !reading.strict)) {
        reading.Problem(where + "/" + id + ": not a whole number");
        if (reading.strict) return false;
        continue;
      }
      amounts[id] = n;
    }
    out = std::move(amounts);
    return true;
  } else if constexpr (IsSharedPtr<T>::value) {
    using R = typename IsSharedPtr<T>::Element;
    if (!value.is_object()) return false;
    std::shared_ptr<R> record;
    // Record types that can be built from the game data receive it, the others are
    // default-constructed. ReadEvent passes no database, so its records are built with a null
    // pointer.
    if constexpr (std::is_constructible_v<R, const data::GameDatabase*>) {
      record = std::make_shared<R>(reading.database);
    } else {
      record = std::make_shared<R>();
    }
    std::vector<std::string> problems;
    player::RecordFromJson(R::Kind(), value, record.get(), problems);
    // The record is kept and true returned even with problems. In strict mode that still rejects
    // the event, because Problem has set the failure by then.
    for (const std::string& problem : problems) reading.Problem(where + "/" + problem);
    out = std::move(record);
    return true;
  } else if constexpr (IsVector<T>::value) {
    using E = typename IsVector<T>::Element;
    if (!value.is_array()) return false;
    T list;
    for (size_t i = 0; i < value.size(); ++i) {
      E element{};
      // A misfit element is left out without failing the list: [1, "x", 3] read as numbers gives
      // {1, 3} and a problem at index 1. The index in the message is that of the JSON array, not
      // of the shortened list.
      if (!Decode(value[i], element, reading, where + "/" + std::to_string(i))) {
        reading.Problem(where + "/" + std::to_string(i) + ": of another type");
        continue;
      }
      list.push_back(std::move(element));
    }
    out = std::move(list);
    return true;
  } else {
    static_assert(sizeof(T) == 0, "no wire form for this member type");
  }
}

// Walks the members of T, not the keys of the object, so unknown keys are ignored. A null counts
// as missing, and lenient reading passes over a missing member without a warning because the
// writer omits empty records.
template <class T>
void DecodeMembers(const json& object, T& out, Reading& reading) {
  ForEachMember(out, [&](const char* name, auto& value) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) {
      if (reading.strict) reading.Problem(std::string(name) + ": missing");
      return;
    }
    if (!Decode(*it, value, reading, name)) reading.Problem(std::string(name) + ": of another type");
  });
}

}  // namespace

const char* TargetOf(const AnyOperation& operation) {
  return std::visit(
      [](const auto& op) -> const char* {
        using Op = std::decay_t<decltype(op)>;
        return Op::kInfo.event ? Op::kInfo.target : nullptr;
      },
      operation);
}

json EventData(const AnyOperation& operation) {
  return std::visit([](const auto& op) { return EncodeMembers(op); }, operation);
}

// Tries each operation type in turn; `blank` serves only to carry the type. After Malformed,
// `operation` may already hold a partly read value, so the return value must be checked before it
// is used.
EventProblem ReadEvent(const std::string& target, const json& data, AnyOperation& operation, std::string& reason) {
  bool found = false;
  Reading reading{.strict = true, .database = nullptr, .warnings = nullptr, .failure = {}};
  ForEachOperationType([&](auto blank) {
    using Op = decltype(blank);
    // Testing the event flag here keeps operations that are not events from being reached by
    // sending their name as a target.
    if (found || !Op::kInfo.event || target != Op::kInfo.target) return;
    found = true;
    if (!data.is_object()) {
      reading.Problem("DATA: not an object");
      return;
    }
    Op op{};
    DecodeMembers(data, op, reading);
    operation = std::move(op);
  });
  if (!found) {
    reason = "unknown target '" + target + "'";
    return EventProblem::UnknownTarget;
  }
  if (!reading.failure.empty()) {
    reason = reading.failure;
    return EventProblem::Malformed;
  }
  return EventProblem::None;
}

// A failure carries only its error code; other members of the result are not sent.
json ScriptData(const AnyResult& result) {
  return std::visit(
      [](const auto& r) {
        if (!r.Success()) return json{{"error", r.error}};
        return EncodeMembers(r);
      },
      result);
}

AnyResult ReadScriptData(const AnyOperation& operation, const json& scriptData, const data::GameDatabase* database,
                         std::vector<std::string>& warnings) {
  return std::visit(
      [&](const auto& op) -> AnyResult {
        using R = typename std::decay_t<decltype(op)>::Result;
        R result;
        // Null script data gives the result as constructed without a warning; other values that
        // are not objects give the same result with one.
        if (!scriptData.is_object()) {
          if (!scriptData.is_null()) warnings.push_back("script data: not an object");
          return result;
        }
        if (auto error = scriptData.find("error"); error != scriptData.end() && !error->is_null()) {
          if (!error->is_string()) {
            warnings.push_back("error: not text");
            result.error = GameServiceErrorCode::UNKNOW;
            return result;
          }
          // An empty error text does not count as a failure, so reading goes on to the members.
          // With a non-empty one the members are not read at all.
          if (!error->get<std::string>().empty()) {
            result.error = error->get<std::string>();
            return result;
          }
        }
        Reading reading{.strict = false, .database = database, .warnings = &warnings, .failure = {}};
        DecodeMembers(scriptData, result, reading);
        return result;
      },
      operation);
}

}  // namespace qelvar::service::wire
