#pragma once
// The document form of the records, made from the record kinds' description: a
// document keeps each stored field under its document name ("Id", "PlayerId",
// ...). Empty text is left out: the store treats empty and absent alike, and so
// do the records read back.

#include <memory>
#include <vector>

#include "platform/docdb/document.h"
#include "player/record_kind.h"

namespace qelvar::service::local::docstore {

using platform::docdb::Document;

Document ToDocument(const player::RecordKind& kind, const void* record);
// Throws StorageError when a field holds the wrong type.
void FromDocument(const player::RecordKind& kind, const Document& document, void* record);
// Sets the masked fields of a stored document and keeps the others.
void PutFields(const player::RecordKind& kind, const void* record, player::FieldMask fields, Document& document);

}  // namespace qelvar::service::local::docstore
