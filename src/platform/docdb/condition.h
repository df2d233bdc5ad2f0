#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qelvar::platform::docdb {

// A value compared with a document field. Null and empty text both mean "absent".
class Value {
 public:
  using Storage = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool value) : storage_(value) {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) Value(T value) {
    if constexpr (std::is_signed_v<T>) {
      storage_ = static_cast<std::int64_t>(value);
    } else {
      storage_ = static_cast<std::uint64_t>(value);
    }
  }
  Value(double value) : storage_(value) {}
  Value(const char* text) : storage_(std::string(text)) {}
  Value(std::string_view text) : storage_(std::string(text)) {}
  Value(std::string text) : storage_(std::move(text)) {}

  const Storage& storage() const noexcept { return storage_; }
  bool IsNumber() const noexcept {
    return std::holds_alternative<std::int64_t>(storage_) ||
           std::holds_alternative<std::uint64_t>(storage_) || std::holds_alternative<double>(storage_);
  }

 private:
  Storage storage_;
};

enum class Comparison { Equal, Less };

struct FieldTest {
  std::string field;
  Comparison comparison = Comparison::Equal;
  Value value;
};

// A conjunction of field tests: any number of equalities and at most one less-than
// on a numeric field. Text equality uses NormalizeText on both sides; numbers
// compare by value whatever their JSON type; a bool equals only a bool. An empty
// condition matches every document.
class Condition {
 public:
  Condition() = default;

  static Condition Where(std::string field, Value value) {
    return Condition().Equal(std::move(field), std::move(value));
  }

  Condition& Equal(std::string field, Value value) & {
    tests_.push_back({std::move(field), Comparison::Equal, std::move(value)});
    return *this;
  }
  Condition&& Equal(std::string field, Value value) && {
    return std::move(Equal(std::move(field), std::move(value)));
  }

  Condition& Less(std::string field, Value bound) & {
    tests_.push_back({std::move(field), Comparison::Less, std::move(bound)});
    return *this;
  }
  Condition&& Less(std::string field, Value bound) && {
    return std::move(Less(std::move(field), std::move(bound)));
  }

  const std::vector<FieldTest>& tests() const noexcept { return tests_; }

 private:
  std::vector<FieldTest> tests_;
};

}  // namespace qelvar::platform::docdb
