#include "service/local/docstore/document_form.h"

#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "service/local/game_storage.h"

namespace qelvar::service::local::docstore {

using namespace qelvar::player;

namespace {

[[noreturn]] void Damaged(const Document& document, const char* name, const char* expected) {
  std::string id = "?";
  if (auto it = document.find("Id"); it != document.end() && it->is_string()) id = it->get<std::string>();
  throw StorageError("document '" + id + "' is damaged: its \"" + name + "\" is not " + expected);
}

void Put(Document& document, const FieldDescriptor& field, const void* record) {
  FieldValue value = field.get(record);
  if (auto* text = std::get_if<std::string>(&value)) {
    if (text->empty()) {
      document.erase(field.documentName);
    } else {
      document[field.documentName] = std::move(*text);
    }
    return;
  }
  const int64_t number = std::get<int64_t>(value);
  // Unsigned fields keep the form they have always had in a document.
  if (field.kind == FieldKind::UInt32) {
    document[field.documentName] = static_cast<uint32_t>(number);
  } else {
    document[field.documentName] = number;
  }
}

FieldValue Read(const Document& document, const FieldDescriptor& field) {
  const char* name = field.documentName;
  auto it = document.find(name);
  const bool absent = it == document.end() || it->is_null();
  if (field.kind == FieldKind::Text) {
    if (absent) return std::string();
    if (!it->is_string()) Damaged(document, name, "text");
    return it->get<std::string>();
  }
  if (absent) return int64_t{0};
  if (it->is_number_unsigned()) {
    const uint64_t value = it->get<uint64_t>();
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      Damaged(document, name, "a 64-bit integer");
    return static_cast<int64_t>(value);
  }
  if (!it->is_number_integer()) Damaged(document, name, "an integer");
  return it->get<int64_t>();
}

}  // namespace

Document ToDocument(const RecordKind& kind, const void* record) {
  Document document = Document::object();
  for (const FieldDescriptor& field : kind.fields) {
    if (field.InDocument()) Put(document, field, record);
  }
  return document;
}

void FromDocument(const RecordKind& kind, const Document& document, void* record) {
  for (const FieldDescriptor& field : kind.fields) {
    // An id made of the other fields is read back from them.
    if (!field.InDocument() || !field.set) continue;
    field.set(record, Read(document, field));
  }
}

void PutFields(const RecordKind& kind, const void* record, FieldMask fields, Document& document) {
  for (size_t i = 0; i < kind.fields.size(); ++i) {
    if ((fields & (FieldMask{1} << i)) && kind.fields[i].InDocument()) Put(document, kind.fields[i], record);
  }
}

}  // namespace qelvar::service::local::docstore
