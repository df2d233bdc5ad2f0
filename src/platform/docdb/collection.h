#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/docdb/condition.h"
#include "platform/docdb/document.h"
#include "platform/docdb/fwd.h"
#include "platform/docdb/status.h"

namespace qelvar::platform::docdb {

// A named set of documents. The handle is cheap to copy; the collection itself comes
// into being with its first document or index. Each call here runs in a transaction
// of its own; to group calls, use Database::Write and the WriteTransaction calls.
class Collection {
 public:
  Collection() = default;

  const std::string& Name() const noexcept { return name_; }

  Status Insert(const Document& document) const;
  Result<bool> Update(const Document& document) const;
  Result<bool> Delete(std::string_view id) const;
  Result<std::size_t> DeleteWhere(const Condition& condition) const;
  Result<std::optional<Document>> FindById(std::string_view id) const;
  Result<std::optional<Document>> FindOne(const Condition& condition) const;
  Result<std::vector<Document>> Find(const Condition& condition) const;
  Status EnsureTextIndex(std::string_view field) const;

 private:
  friend class Database;
  friend class ReadTransaction;
  friend class WriteTransaction;

  Collection(std::shared_ptr<detail::Environment> env, std::string name)
      : env_(std::move(env)), name_(std::move(name)) {}

  std::shared_ptr<detail::Environment> env_;
  std::string name_;
};

}  // namespace qelvar::platform::docdb
