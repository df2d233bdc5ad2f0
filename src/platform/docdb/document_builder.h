#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/docdb/document_view.h"

namespace qelvar::platform::docdb {

// A document written straight into its stored form, for callers that have no JSON
// object to hand: WriteTransaction::Insert and Update take it beside a Document. A
// field set twice keeps the last value. Text that is not UTF-8 makes the document
// invalid (the write refuses it).
class DocumentBuilder {
 public:
  DocumentBuilder();
  // Every member of a stored document, to change some and keep the others.
  static DocumentBuilder From(const DocumentView& stored);

  DocumentBuilder& Text(std::string_view field, std::string_view value);
  DocumentBuilder& Int(std::string_view field, std::int64_t value);
  DocumentBuilder& UInt(std::string_view field, std::uint64_t value);
  DocumentBuilder& Bool(std::string_view field, bool value);
  DocumentBuilder& Null(std::string_view field);
  DocumentBuilder& Remove(std::string_view field);

  // False when a text or field name is not UTF-8.
  bool Valid() const { return !invalid_; }
  // The stored form.
  const std::string& Bytes() const { return bytes_; }
  // The document as built, valid while the builder lives and is not changed.
  DocumentView View() const;

 private:
  // Drops the field's old value and starts its new one.
  void Begin(std::string_view field);

  std::string bytes_;
  bool invalid_ = false;
};

}  // namespace qelvar::platform::docdb
