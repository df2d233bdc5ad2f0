#pragma once
// A battle session as the services keep it.

#include <cstdint>
#include <memory>
#include <string>

#include "player/record_kind.h"

namespace qelvar::player {

class PlayerBattle;
using PlayerBattlePtr = std::shared_ptr<PlayerBattle>;

class PlayerBattle {
 public:
  std::string id;
  std::string playerId;
  std::string dataId;  // the stage id
  std::string session;
  uint32_t battleResult = 0;
  int32_t rating = 0;

  static const RecordKind& Kind();
  std::string Id() const { return id; }

  PlayerBattlePtr Clone() const { return std::make_shared<PlayerBattle>(*this); }
};

}  // namespace qelvar::player
