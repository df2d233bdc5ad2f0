#pragma once
// The document form of the records, made from the record kinds' description: a
// document keeps each stored field under its document name ("Id", "PlayerId",
// ...). Empty text is left out: the store treats empty and absent alike, and so
// do the records read back.

#include "platform/docdb/document.h"
#include "platform/docdb/document_builder.h"
#include "platform/docdb/document_view.h"
#include "player/record_kind.h"

namespace qelvar::service::local::docstore {

using platform::docdb::Document;
using platform::docdb::DocumentBuilder;
using platform::docdb::DocumentView;

// The stored form, built without a JSON object.
DocumentBuilder BuildDocument(const player::RecordKind& kind, const void* record);
// Sets the masked fields over a stored document's others.
void PutFields(const player::RecordKind& kind, const void* record, player::FieldMask fields,
               DocumentBuilder& document);
// Fills the record's stored fields straight from the stored bytes. Throws
// StorageError when a field holds the wrong type.
void FromView(const player::RecordKind& kind, const DocumentView& document, void* record);

// The same as JSON objects.
Document ToDocument(const player::RecordKind& kind, const void* record);
void FromDocument(const player::RecordKind& kind, const Document& document, void* record);

}  // namespace qelvar::service::local::docstore
