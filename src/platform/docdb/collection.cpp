/*
 * Offers the collection's operations as single calls, each run in a transaction of its own. Those
 * that return a value go through InWrite or InRead, which open the transaction, run the matching
 * transaction method and carry its result out. Insert and EnsureTextIndex have only a status to
 * return, so they call Write directly. Without an environment, each call answers NotOpen.
 */
#include "platform/docdb/collection.h"

#include <nlohmann/json.hpp>

#include "platform/docdb/internal/environment.h"

namespace qelvar::platform::docdb {
namespace {

Status NotOpen() {
  return Status::Fail(ErrorCode::NotOpen, "the collection's database is not open");
}

// Runs one call in a transaction of its own and hands back its result.
// Each takes the environment by value so that it outlives a body that drops the handle.
template <class T, class Call>
Result<T> InWrite(std::shared_ptr<detail::Environment> env, Call call) {
  if (env == nullptr) return {T{}, NotOpen()};
  Result<T> result;
  Status status = env->Write([&](WriteTransaction& txn) {
    // The result is kept outside the lambda because Write passes back only a status; returning the
    // call's own status lets Write know how it went.
    result = call(txn);
    return result.status;
  });
  // The transaction's status has the last word: if it failed, the value is dropped for an empty T,
  // so DeleteWhere cannot report a count from a failed write.
  if (!status) result = {T{}, status};
  return result;
}

template <class T, class Call>
Result<T> InRead(std::shared_ptr<detail::Environment> env, Call call) {
  if (env == nullptr) return {T{}, NotOpen()};
  Result<T> result;
  Status status = env->Read([&](ReadTransaction& txn) {
    result = call(txn);
    return result.status;
  });
  // As in InWrite, a failed transaction leaves no documents in the result, only the status.
  if (!status) result = {T{}, status};
  return result;
}

}  // namespace

Status Collection::Insert(const Document& document) const {
  // A local copy keeps the environment alive for the whole call, as the by-value parameter does in
  // InWrite.
  auto env = env_;
  if (!env) return NotOpen();
  return env->Write([&](WriteTransaction& txn) { return txn.Insert(*this, document); });
}

Result<bool> Collection::Update(const Document& document) const {
  return InWrite<bool>(env_, [&](WriteTransaction& txn) { return txn.Update(*this, document); });
}

Result<bool> Collection::Delete(std::string_view id) const {
  return InWrite<bool>(env_, [&](WriteTransaction& txn) { return txn.Delete(*this, id); });
}

Result<std::size_t> Collection::DeleteWhere(const Condition& condition) const {
  return InWrite<std::size_t>(env_, [&](WriteTransaction& txn) { return txn.DeleteWhere(*this, condition); });
}

Result<std::optional<Document>> Collection::FindById(std::string_view id) const {
  return InRead<std::optional<Document>>(env_, [&](ReadTransaction& txn) { return txn.FindById(*this, id); });
}

Result<std::optional<Document>> Collection::FindOne(const Condition& condition) const {
  return InRead<std::optional<Document>>(env_,
                                         [&](ReadTransaction& txn) { return txn.FindOne(*this, condition); });
}

Result<std::vector<Document>> Collection::Find(const Condition& condition) const {
  return InRead<std::vector<Document>>(env_,
                                       [&](ReadTransaction& txn) { return txn.Find(*this, condition); });
}

Status Collection::EnsureTextIndex(std::string_view field) const {
  // Copied for the same reason as in Insert: the call must not depend on env_ staying set.
  auto env = env_;
  if (!env) return NotOpen();
  return env->Write([&](WriteTransaction& txn) { return txn.EnsureTextIndex(*this, field); });
}

}  // namespace qelvar::platform::docdb
