/*
 * Converts between records and documents by walking the field descriptors of a RecordKind, so one
 * pair of routines serves every kind. Put writes a single field and Read fetches one; the
 * functions below them choose which fields take part. A missing field reads as empty text or zero,
 * while one of the wrong type throws a StorageError.
 */
#include "service/local/docstore/document_form.h"

#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "service/local/game_storage.h"

namespace qelvar::service::local::docstore {

using namespace qelvar::player;
using platform::docdb::StoredValue;
using platform::docdb::ValueType;

namespace {

// The id is read with care because it may be the damaged field itself; the message then shows "?"
// in its place.
[[noreturn]] void Damaged(const DocumentView& document, const char* name, const char* expected) {
  std::string id = "?";
  if (auto stored = document.Get("Id"); stored && stored->type == ValueType::Text) id = stored->text;
  throw StorageError("document '" + id + "' is damaged: its \"" + name + "\" is not " + expected);
}

void Put(DocumentBuilder& document, const FieldDescriptor& field, const void* record) {
  FieldValue value = field.get(record);
  if (auto* text = std::get_if<std::string>(&value)) {
    if (text->empty()) {
      // Matters when a stored document is patched: without the removal, the old text would survive
      // after the field was cleared.
      document.Remove(field.documentName);
    } else {
      document.Text(field.documentName, *text);
    }
    return;
  }
  const int64_t number = std::get<int64_t>(value);
  // Unsigned fields keep the form they have always had in a document.
  if (field.kind == FieldKind::UInt32) {
    // The value travels as int64_t, which holds every uint32_t, so 4294967295 comes back unchanged
    // from the cast.
    document.UInt(field.documentName, static_cast<uint32_t>(number));
  } else {
    document.Int(field.documentName, number);
  }
}

FieldValue Read(const DocumentView& document, const FieldDescriptor& field) {
  const char* name = field.documentName;
  const std::optional<StoredValue> value = document.Get(name);
  const bool absent = !value || value->type == ValueType::Null;
  if (field.kind == FieldKind::Text) {
    if (absent) return std::string();
    if (value->type != ValueType::Text) Damaged(document, name, "text");
    return std::string(value->text);
  }
  if (absent) return int64_t{0};
  // Either integer form is accepted, whatever the field's kind. Only an unsigned value above the
  // int64_t maximum is refused, as the cast would change it.
  if (value->type == ValueType::UInt) {
    if (value->uint64 > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      Damaged(document, name, "a 64-bit integer");
    return static_cast<int64_t>(value->uint64);
  }
  if (value->type != ValueType::Int) Damaged(document, name, "an integer");
  return value->int64;
}

}  // namespace

DocumentBuilder BuildDocument(const RecordKind& kind, const void* record) {
  DocumentBuilder document;
  for (const FieldDescriptor& field : kind.fields) {
    if (field.InDocument()) Put(document, field, record);
  }
  return document;
}

void PutFields(const RecordKind& kind, const void* record, FieldMask fields, DocumentBuilder& document) {
  for (size_t i = 0; i < kind.fields.size(); ++i) {
    // Bit i selects fields[i], so a mask of 0110 writes the second and third fields and leaves the
    // others alone.
    if ((fields & (FieldMask{1} << i)) && kind.fields[i].InDocument()) Put(document, kind.fields[i], record);
  }
}

void FromView(const RecordKind& kind, const DocumentView& document, void* record) {
  for (const FieldDescriptor& field : kind.fields) {
    // An id made of the other fields is read back from them.
    if (!field.InDocument() || !field.set) continue;
    field.set(record, Read(document, field));
  }
}

Document ToDocument(const RecordKind& kind, const void* record) {
  return BuildDocument(kind, record).View().ToDocument();
}

void FromDocument(const RecordKind& kind, const Document& document, void* record) {
  FromView(kind, DocumentView::Of(document), record);
}

}  // namespace qelvar::service::local::docstore
