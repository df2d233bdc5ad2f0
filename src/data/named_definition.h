#pragma once
// Bases of the authored definitions. Definitions are owned by the GameDatabase,
// live for the whole run and are read-only after set-up; other code refers to
// them by pointer.

#include <string>

namespace qelvar::data {

// A reference to engine content (an image, a model or effect template, a clip, a
// scenery piece): an asset id that the platform resolves. Empty means absent.
using AssetId = std::string;

// Anything the content names by id.
struct NamedDefinition {
  virtual ~NamedDefinition() = default;
  std::string id;
  // The key of every look-up table and the dataId of every player record.
  virtual const std::string& Id() const { return id; }
};

// Base of items, tiers, stages, loot boxes, packages and skills.
struct BaseGameData : NamedDefinition {
  std::string title;        // shown as authored
  std::string description;  // shown as authored
};

}  // namespace qelvar::data
