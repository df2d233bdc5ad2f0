#pragma once
// One line of the append-only ledger of currency changes: every change the
// rules (or an operator) make to a balance, with the balance after it. Lines
// are only ever added; a player's lines go only when the player is deleted.

#include <cstdint>
#include <memory>
#include <string>

#include "player/record_kind.h"

namespace qelvar::player {

class PlayerCurrencyChange {
 public:
  std::string id;
  std::string playerId;
  std::string dataId;  // a Currency id
  int64_t change = 0;
  int64_t balance = 0;  // the amount after the change
  // What made it: an operation's name ("FinishStage"), "NewPlayer", or
  // "admin" and the operator's note.
  std::string reason;
  int64_t createdAt = 0;  // service milliseconds

  static const RecordKind& Kind();
  std::string Id() const { return id; }
};

using PlayerCurrencyChangePtr = std::shared_ptr<PlayerCurrencyChange>;

}  // namespace qelvar::player
