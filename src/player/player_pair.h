#pragma once
// A friend relation between two players. The client keeps no cache of them.

#include <memory>
#include <string>

#include "player/base_player_data.h"

namespace qelvar::player {

class IPlayerPair {
 public:
  virtual ~IPlayerPair() = default;
  virtual std::string Id() const = 0;
  virtual void SetId(const std::string& value) = 0;
  virtual std::string PlayerId() const = 0;
  virtual void SetPlayerId(const std::string& value) = 0;
  virtual std::string PairPlayerId() const = 0;
  virtual void SetPairPlayerId(const std::string& value) = 0;
};

class PlayerPair;
using PlayerPairPtr = std::shared_ptr<PlayerPair>;

class PlayerPair : public BasePlayerData, public IPlayerPair {
 public:
  std::string playerId;
  std::string pairPlayerId;

  static std::string GetId(const std::string& playerId, const std::string& pairPlayerId) {
    return playerId + "_" + pairPlayerId;
  }

  PlayerPairPtr Clone() const;
  static void CloneTo(const IPlayerPair& from, IPlayerPair& to);

  std::string Id() const override { return GetId(playerId, pairPlayerId); }
  void SetId(const std::string&) override {}
  std::string PlayerId() const override { return playerId; }
  void SetPlayerId(const std::string& value) override { playerId = value; }
  std::string PairPlayerId() const override { return pairPlayerId; }
  void SetPairPlayerId(const std::string& value) override { pairPlayerId = value; }
};

}  // namespace qelvar::player
