#pragma once
// The process-wide cache that every client record class keeps of the signed-in
// player's records, keyed by record id. One implementation for all of them.

#include <concepts>
#include <memory>
#include <string>
#include <vector>

#include "player/record_map.h"

namespace qelvar::player {

// The signed-in player's id; empty when nobody is signed in (see Player).
const std::string& CurrentPlayerIdValue();

template <class Record>
concept OwnedRecord = requires(const Record& record) {
  { record.playerId } -> std::convertible_to<std::string>;
};

template <class Record>
class RecordCache {
 public:
  using Ptr = std::shared_ptr<Record>;

  static RecordMap<Record>& DataMap() {
    static RecordMap<Record> map;
    return map;
  }

  // A record without an id is not cached.
  static void SetData(const Ptr& record) {
    if (!record) return;
    std::string id = record->Id();
    if (id.empty()) return;
    DataMap().Set(id, record);
  }
  static void SetDataRange(const std::vector<Ptr>& records) {
    for (const Ptr& record : records) SetData(record);
  }
  static bool RemoveData(const std::string& id) { return DataMap().Remove(id); }
  static void RemoveDataRange(const std::vector<std::string>& ids) { DataMap().RemoveKeys(ids); }
  // Templates, so that the constraint is checked at the call, where Record is
  // complete: clang 14 checks a plain member's constraint while Record, which
  // derives from this class, is still being defined, and keeps that answer.
  template <class R = Record>
    requires OwnedRecord<R>
  static void RemoveDataRange(const std::string& playerId) {
    DataMap().RemoveIf([&](const Record& record) { return record.playerId == playerId; });
  }
  template <class R = Record>
    requires OwnedRecord<R>
  static void RemoveDataRange() {
    RemoveDataRange<R>(CurrentPlayerIdValue());
  }
  static void ClearData() { DataMap().Clear(); }

 protected:
  static Ptr FindData(const std::string& id) { return DataMap().Find(id); }
};

}  // namespace qelvar::player
