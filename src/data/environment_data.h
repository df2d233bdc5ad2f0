#pragma once

#include <vector>

#include "data/named_definition.h"

namespace qelvar::data {

// The scenery pieces that a stage shows behind the battle.
struct EnvironmentData : NamedDefinition {
  std::vector<AssetId> environmentObjects;
  // The sky, the far land and the ground behind everything (a scene template); none: a plain field.
  AssetId backdrop;
};

}  // namespace qelvar::data
