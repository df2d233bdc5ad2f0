#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/docdb/document.h"
#include "platform/docdb/function_ref.h"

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
  // The document as a JSON object; throws nlohmann::json::parse_error when a nested
  // value is damaged.
  Document ToDocument() const;

 private:
  friend struct DocumentViewAccess;
  friend class DocumentBuilder;

  std::string_view packed_;           // the members of a document in the packed form
  const Document* parsed_ = nullptr;  // or a document of the JSON text form, parsed
};

// Returns false to stop the walk.
using DocumentVisitor = FunctionRef<bool(const DocumentView&)>;

}  // namespace qelvar::platform::docdb
