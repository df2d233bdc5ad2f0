#pragma once
// A credential of a player. The client's copies carry the password empty.

#include <memory>
#include <string>

#include "player/base_player_data.h"
#include "player/record_cache.h"

namespace qelvar::player {

class IPlayerAuth {
 public:
  virtual ~IPlayerAuth() = default;
  virtual std::string Id() const = 0;
  virtual void SetId(const std::string& value) = 0;
  virtual std::string PlayerId() const = 0;
  virtual void SetPlayerId(const std::string& value) = 0;
  virtual std::string Type() const = 0;
  virtual void SetType(const std::string& value) = 0;
  virtual std::string Username() const = 0;
  virtual void SetUsername(const std::string& value) = 0;
  virtual std::string Password() const = 0;
  virtual void SetPassword(const std::string& value) = 0;
};

class PlayerAuth;
using PlayerAuthPtr = std::shared_ptr<PlayerAuth>;

class PlayerAuth : public BasePlayerData, public RecordCache<PlayerAuth>, public IPlayerAuth {
 public:
  std::string playerId;
  std::string type;      // "NORMAL" or "GUEST"
  std::string username;  // the device id for a guest
  std::string password;  // its stored form is the service's business

  static std::string GetId(const std::string& playerId, const std::string& type) {
    return playerId + "_" + type;
  }
  static PlayerAuthPtr TryGetData(const std::string& playerId, const std::string& type) {
    return FindData(GetId(playerId, type));
  }
  static PlayerAuthPtr TryGetData(const std::string& type) {
    return TryGetData(CurrentPlayerIdValue(), type);
  }

  PlayerAuthPtr Clone() const;
  static void CloneTo(const IPlayerAuth& from, IPlayerAuth& to);

  // The id is made from the other fields; setting it does nothing.
  std::string Id() const override { return GetId(playerId, type); }
  void SetId(const std::string&) override {}
  std::string PlayerId() const override { return playerId; }
  void SetPlayerId(const std::string& value) override { playerId = value; }
  std::string Type() const override { return type; }
  void SetType(const std::string& value) override { type = value; }
  std::string Username() const override { return username; }
  void SetUsername(const std::string& value) override { username = value; }
  std::string Password() const override { return password; }
  void SetPassword(const std::string& value) override { password = value; }
};

}  // namespace qelvar::player
