#pragma once

#include <cstdint>
#include <string>

#include "data/fwd.h"

namespace qelvar::data {

// A computer-made player that stands in for a real one in the helper list.
struct FakePlayer {
  std::string profileName;
  int32_t level = 1;
  const CharacterItem* mainCharacter = nullptr;
  int32_t mainCharacterLevel = 1;

  // Exp totals that the level rule turns back into level and mainCharacterLevel.
  int32_t GetExp(const GameDatabase& database) const;
  int32_t GetMainCharacterExp() const;
};

}  // namespace qelvar::data
