#pragma once

#include <vector>

#include "data/named_definition.h"

namespace qelvar::data {

// The scenery pieces that a stage shows behind the battle.
struct EnvironmentData : NamedDefinition {
  std::vector<AssetId> environmentObjects;
};

}  // namespace qelvar::data
