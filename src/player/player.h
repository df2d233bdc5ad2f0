#pragma once
// The player record: profile, login token and exp, with the level they give and
// the signed-in player.

#include <cstdint>
#include <memory>
#include <string>

#include "data/level.h"
#include "player/base_player_data.h"
#include "player/record_cache.h"

namespace qelvar::player {

class IPlayer {
 public:
  virtual ~IPlayer() = default;
  virtual std::string Id() const = 0;
  virtual void SetId(const std::string& value) = 0;
  virtual std::string ProfileName() const = 0;
  virtual void SetProfileName(const std::string& value) = 0;
  virtual std::string LoginToken() const = 0;
  virtual void SetLoginToken(const std::string& value) = 0;
  virtual int32_t Exp() const = 0;
  virtual void SetExp(int32_t value) = 0;
  virtual std::string SelectedFormation() const = 0;
  virtual void SetSelectedFormation(const std::string& value) = 0;
  virtual std::string MainCharacter() const = 0;
  virtual void SetMainCharacter(const std::string& value) = 0;
  virtual int32_t MainCharacterExp() const = 0;
  virtual void SetMainCharacterExp(int32_t value) = 0;
};

class Player;
using PlayerPtr = std::shared_ptr<Player>;

class Player : public BasePlayerData, public RecordCache<Player>, public data::ILevel, public IPlayer {
 public:
  std::string id;
  std::string profileName;  // empty until the player chooses one
  std::string loginToken;
  int32_t exp = 0;
  std::string selectedFormation;  // empty when absent
  std::string mainCharacter;      // helper players: the character they bring
  int32_t mainCharacterExp = 0;
  bool isFriend = false;

  // ILevel, by the player exp table of the game database.
  int32_t Level() const override;
  int32_t MaxLevel() const override;
  int32_t CollectExp() const override;
  int32_t NextExp() const override;
  // How often the level was worked out; it is kept until exp changes.
  int LevelComputations() const { return levelCache_.computations(); }

  PlayerPtr Clone() const;
  static void CloneTo(const IPlayer& from, IPlayer& to);

  // The signed-in player.
  static const std::string& CurrentPlayerId();
  static void SetCurrentPlayerId(const std::string& playerId);
  // None when nobody is signed in or the cache lacks the player.
  static PlayerPtr CurrentPlayer();
  // None or a player without id signs out; otherwise caches the player and signs it in.
  static void SetCurrentPlayer(const PlayerPtr& player);

  // IPlayer
  std::string Id() const override { return id; }
  void SetId(const std::string& value) override { id = value; }
  std::string ProfileName() const override { return profileName; }
  void SetProfileName(const std::string& value) override { profileName = value; }
  std::string LoginToken() const override { return loginToken; }
  void SetLoginToken(const std::string& value) override { loginToken = value; }
  int32_t Exp() const override { return exp; }
  void SetExp(int32_t value) override { exp = value; }
  std::string SelectedFormation() const override { return selectedFormation; }
  void SetSelectedFormation(const std::string& value) override { selectedFormation = value; }
  std::string MainCharacter() const override { return mainCharacter; }
  void SetMainCharacter(const std::string& value) override { mainCharacter = value; }
  int32_t MainCharacterExp() const override { return mainCharacterExp; }
  void SetMainCharacterExp(int32_t value) override { mainCharacterExp = value; }

 private:
  const data::LevelProgress& Progress() const;

  data::LevelCache levelCache_;
};

}  // namespace qelvar::player
