#pragma once
// Id to record, walked in insertion order so that every walk over a cache is the
// same on every run. Records are shared: the map hands out the very object it holds.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qelvar::player {

template <class T>
class RecordMap {
 public:
  using Ptr = std::shared_ptr<T>;

  // A replaced record keeps the place of the one it replaces.
  void Set(const std::string& id, Ptr record) {
    auto [it, inserted] = index_.try_emplace(id, values_.size());
    if (inserted) {
      keys_.push_back(id);
      values_.push_back(std::move(record));
    } else {
      values_[it->second] = std::move(record);
    }
  }

  // By the record's own id; a record without an id is not kept.
  void Put(const Ptr& record) {
    if (!record) return;
    std::string id = record->Id();
    if (id.empty()) return;
    Set(id, record);
  }
  void PutRange(std::span<const Ptr> records) {
    for (const Ptr& record : records) Put(record);
  }
  // Every record of one player; the others keep their order.
  size_t RemoveOfPlayer(const std::string& playerId) {
    return RemoveIf([&](const T& record) { return record.playerId == playerId; });
  }

  Ptr Find(const std::string& id) const {
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : values_[it->second];
  }
  bool Contains(const std::string& id) const { return index_.contains(id); }

  bool Remove(const std::string& id) {
    auto it = index_.find(id);
    if (it == index_.end()) return false;
    const size_t at = it->second;
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(at));
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(at));
    Reindex();
    return true;
  }

  // Removes the entries under the given keys in one pass; gives how many went.
  size_t RemoveKeys(const std::vector<std::string>& ids) {
    std::unordered_set<std::string> doomed;
    for (const std::string& id : ids) {
      if (index_.contains(id)) doomed.insert(id);
    }
    if (doomed.empty()) return 0;
    return RemoveWhere([&](size_t i) { return doomed.contains(keys_[i]); });
  }

  // Removes every record the predicate holds for; the others keep their order.
  template <class Predicate>
  size_t RemoveIf(Predicate predicate) {
    return RemoveWhere([&](size_t i) { return values_[i] && predicate(*values_[i]); });
  }

  void Clear() {
    index_.clear();
    keys_.clear();
    values_.clear();
  }

  size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  // The keys the records were stored under, in the order of Values().
  const std::vector<std::string>& Keys() const { return keys_; }
  std::span<const Ptr> Values() const { return values_; }
  auto begin() const { return values_.begin(); }
  auto end() const { return values_.end(); }

 private:
  template <class ShouldRemove>
  size_t RemoveWhere(ShouldRemove shouldRemove) {
    size_t kept = 0;
    for (size_t i = 0; i < values_.size(); ++i) {
      if (shouldRemove(i)) continue;
      if (kept != i) {
        keys_[kept] = std::move(keys_[i]);
        values_[kept] = std::move(values_[i]);
      }
      ++kept;
    }
    const size_t removed = values_.size() - kept;
    keys_.resize(kept);
    values_.resize(kept);
    if (removed > 0) Reindex();
    return removed;
  }

  void Reindex() {
    index_.clear();
    for (size_t i = 0; i < keys_.size(); ++i) index_.emplace(keys_[i], i);
  }

  std::unordered_map<std::string, size_t> index_;
  std::vector<std::string> keys_;
  std::vector<Ptr> values_;
};

}  // namespace qelvar::player
