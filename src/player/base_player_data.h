#pragma once
// The common base of the player records: the game database they read their
// definitions from.

namespace qelvar::data {
class GameDatabase;
}

namespace qelvar::player {

class BasePlayerData {
 public:
  // The set-up database, or none. Set once by the game instance (or a test) and
  // read-only afterwards, so records may read it from any thread.
  static const data::GameDatabase* GameDatabase();
  static void SetGameDatabase(const data::GameDatabase* database);

 protected:
  BasePlayerData() = default;
  ~BasePlayerData() = default;
};

// Puts a database in place for its lifetime and restores the previous one after.
class ScopedGameDatabase {
 public:
  explicit ScopedGameDatabase(const data::GameDatabase* database);
  ~ScopedGameDatabase();
  ScopedGameDatabase(const ScopedGameDatabase&) = delete;
  ScopedGameDatabase& operator=(const ScopedGameDatabase&) = delete;

 private:
  const data::GameDatabase* previous_;
};

}  // namespace qelvar::player
