#pragma once
// The game data a record reads its definitions from. Whoever holds the database
// (the rules, a store, the client) makes records with it; no record finds game
// data through anything process-wide, so the rules run for many players at once.

#include "data/fwd.h"

namespace qelvar::player {

class GameDataRecord {
 public:
  // None is allowed for tools that only move records; every definition then
  // reads as absent.
  explicit GameDataRecord(const data::GameDatabase* database) : database_(database) {}

  const data::GameDatabase* Database() const { return database_; }

 protected:
  ~GameDataRecord() = default;
  GameDataRecord(const GameDataRecord&) = default;
  GameDataRecord& operator=(const GameDataRecord&) = default;

  const data::GameDatabase* database_;
};

}  // namespace qelvar::player
