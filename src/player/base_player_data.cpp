/*
 * Holds one process-wide database pointer in an atomic slot, which the scoped type swaps for its
 * lifetime.
 */
#include "player/base_player_data.h"

#include <atomic>

namespace qelvar::player {
namespace {

std::atomic<const data::GameDatabase*>& DatabaseSlot() {
  static std::atomic<const data::GameDatabase*> slot{nullptr};
  return slot;
}

}  // namespace

// Acquire pairs with the release store, so a thread that sees the pointer also sees the database
// writes made before it.
const data::GameDatabase* BasePlayerData::GameDatabase() {
  return DatabaseSlot().load(std::memory_order_acquire);
}

void BasePlayerData::SetGameDatabase(const data::GameDatabase* database) {
  DatabaseSlot().store(database, std::memory_order_release);
}

ScopedGameDatabase::ScopedGameDatabase(const data::GameDatabase* database)
    : previous_(BasePlayerData::GameDatabase()) {
  BasePlayerData::SetGameDatabase(database);
}

ScopedGameDatabase::~ScopedGameDatabase() {
  BasePlayerData::SetGameDatabase(previous_);
}

}  // namespace qelvar::player
