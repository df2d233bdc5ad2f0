#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/docdb/condition.h"
#include "platform/docdb/document.h"
#include "platform/docdb/document_builder.h"
#include "platform/docdb/document_view.h"
#include "platform/docdb/status.h"

namespace qelvar::platform::docdb {

class Collection;
namespace detail {
class Environment;
struct TxnState;
}  // namespace detail

// A snapshot of the store, valid inside the body handed to Database::Read or Write.
// Finds return documents in insertion order: a document keeps its place when it is
// updated, and the order is the same with and without a text index.
class ReadTransaction {
 public:
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

  Result<std::optional<Document>> FindById(const Collection& collection, std::string_view id);
  Result<std::optional<Document>> FindOne(const Collection& collection, const Condition& condition);
  Result<std::vector<Document>> Find(const Collection& collection, const Condition& condition);

  // The same look-ups without building documents: `each` sees every match, in the
  // same order, as a view of the stored bytes and returns false to stop. A view is
  // valid during its call only.
  Status ForEach(const Collection& collection, const Condition& condition, DocumentVisitor each);
  // False when no document has the Id; otherwise `each` has seen it.
  Result<bool> ViewById(const Collection& collection, std::string_view id, DocumentVisitor each);
  Result<bool> Exists(const Collection& collection, const Condition& condition);

 protected:
  explicit ReadTransaction(detail::TxnState* state) : state_(state) {}
  ~ReadTransaction() = default;

  // Fails when the transaction already met a store fault or the collection is unusable here.
  Status Usable(const Collection& collection) const;

  detail::TxnState* state_;

  friend class detail::Environment;
};

// All or nothing: the writes of a body are committed together when it returns a
// successful status, and none of them when it fails, throws, or a call inside it met
// a store fault (such a fault is returned by Write even if the body ignored it).
class WriteTransaction : public ReadTransaction {
 public:
  // Refuses a document without a text "Id" and an Id already stored.
  Status Insert(const Collection& collection, const Document& document);
  Status Insert(const Collection& collection, const DocumentBuilder& document);
  // Replaces the document with the same Id; false (and no change) when there is none.
  Result<bool> Update(const Collection& collection, const Document& document);
  Result<bool> Update(const Collection& collection, const DocumentBuilder& document);
  // False when no document has the Id.
  Result<bool> Delete(const Collection& collection, std::string_view id);
  // The number of documents removed.
  Result<std::size_t> DeleteWhere(const Collection& collection, const Condition& condition);
  // Keeps an index of the field's normalized text so that equality on it does not scan.
  // Builds it from the documents already stored; declaring it again is a no-op.
  Status EnsureTextIndex(const Collection& collection, std::string_view field);

 private:
  explicit WriteTransaction(detail::TxnState* state) : ReadTransaction(state) {}
  ~WriteTransaction() = default;

  friend class detail::Environment;
};

}  // namespace qelvar::platform::docdb
