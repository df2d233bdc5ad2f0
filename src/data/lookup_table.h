#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qelvar::data {

// Id to definition, iterated in insertion order so that every walk over a table
// is the same on every run.
template <class T>
class LookupTable {
 public:
  // False (and nothing stored) when the id is already present: the first wins.
  bool TryAdd(const std::string& id, const T* value) {
    if (!index_.emplace(id, entries_.size()).second) return false;
    entries_.emplace_back(id, value);
    return true;
  }
  // Plain assignment: a later value replaces an earlier one at its first place.
  void Assign(const std::string& id, const T* value) {
    auto it = index_.find(id);
    if (it == index_.end()) {
      TryAdd(id, value);
    } else {
      entries_[it->second].second = value;
    }
  }
  const T* Find(std::string_view id) const {
    auto it = index_.find(std::string(id));
    return it == index_.end() ? nullptr : entries_[it->second].second;
  }
  bool Contains(std::string_view id) const { return Find(id) != nullptr; }
  void Clear() {
    index_.clear();
    entries_.clear();
  }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::unordered_map<std::string, size_t> index_;
  std::vector<std::pair<std::string, const T*>> entries_;
};

}  // namespace qelvar::data
