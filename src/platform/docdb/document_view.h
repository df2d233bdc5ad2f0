#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/docdb/document.h"

namespace qelvar::platform::docdb {

enum class ValueType : std::uint8_t { Null, Bool, Int, UInt, Double, Text, Nested };

// One member of a stored document as it lies in the store: a number keeps the JSON
// type it was stored with (Int for int64, UInt for uint64, Double).
struct StoredValue {
  ValueType type = ValueType::Null;
  bool flag = false;
  std::int64_t int64 = 0;
  std::uint64_t uint64 = 0;
  double real = 0;
  std::string_view text;  // Text only; points into the store. Nested values: see ToDocument.
};

// A stored document read in place, without building it. Handed to the callbacks of
// ReadTransaction::ForEach and ViewById; it and the texts it gives are valid only
// during the call.
class DocumentView {
 public:
  // A view of a document in hand (an object), for code that reads both alike.
  static DocumentView Of(const Document& document);

  // None when the field is absent.
  std::optional<StoredValue> Get(std::string_view field) const;
  Document ToDocument() const;

 private:
  friend struct DocumentViewAccess;
  friend class DocumentBuilder;

  std::string_view packed_;           // the members of a document in the packed form
  const Document* parsed_ = nullptr;  // or a document of the JSON text form, parsed
};

// A callable handed by reference, for callbacks that must not allocate.
template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
      FunctionRef(F&& f)
  noexcept  // NOLINT: converts like std::function
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* object, Args... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<Args>(args)...);
        }) {}

  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  R (*call_)(void*, Args...);
};

// Returns false to stop the walk.
using DocumentVisitor = FunctionRef<bool(const DocumentView&)>;

}  // namespace qelvar::platform::docdb
