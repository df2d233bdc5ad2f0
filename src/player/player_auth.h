#pragma once
// A credential of a player. The client's copies carry the password empty.

#include <memory>
#include <string>

#include "player/record_kind.h"

namespace qelvar::player {

class PlayerAuth;
using PlayerAuthPtr = std::shared_ptr<PlayerAuth>;

class PlayerAuth {
 public:
  std::string playerId;
  std::string type;      // "NORMAL" or "GUEST"
  std::string username;  // the device id for a guest
  std::string password;  // its stored form is the service's business

  static const RecordKind& Kind();
  static std::string GetId(const std::string& playerId, const std::string& type) {
    return playerId + "_" + type;
  }
  // Made from the other fields.
  std::string Id() const { return GetId(playerId, type); }

  PlayerAuthPtr Clone() const { return std::make_shared<PlayerAuth>(*this); }
};

}  // namespace qelvar::player
