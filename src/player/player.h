#pragma once
// The player record: profile, login token and exp, with the level they give.

#include <cstdint>
#include <memory>
#include <string>

#include "data/level.h"
#include "player/game_data_record.h"
#include "player/record_kind.h"

namespace qelvar::player {

class Player;
using PlayerPtr = std::shared_ptr<Player>;

class Player : public GameDataRecord, public data::ILevel {
 public:
  explicit Player(const data::GameDatabase* database) : GameDataRecord(database) {}

  std::string id;
  std::string profileName;  // empty until the player chooses one
  std::string loginToken;
  int32_t exp = 0;
  std::string selectedFormation;  // empty when absent
  std::string mainCharacter;      // helper players: the character they bring
  int32_t mainCharacterExp = 0;
  bool isFriend = false;

  static const RecordKind& Kind();
  std::string Id() const { return id; }

  // The helpers the game data lends (no one plays them) carry ids of this form: they can join
  // a battle but cannot be asked to be friends.
  static std::string GameHelperId(const std::string& profileName) { return "fake_" + profileName; }
  bool IsGameHelper() const { return id.starts_with("fake_"); }

  // ILevel, by the player exp table of the game database.
  int32_t Level() const override;
  int32_t MaxLevel() const override;
  int32_t CollectExp() const override;
  int32_t NextExp() const override;
  // How often the level was worked out; it is kept until exp changes.
  int LevelComputations() const { return levelCache_.computations(); }

  // The fields; the computed level starts afresh.
  PlayerPtr Clone() const;

 private:
  const data::LevelProgress& Progress() const;

  data::LevelCache levelCache_;
};

}  // namespace qelvar::player
