#pragma once

// Internal to the scene layer.

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/scene/world.h"

namespace qelvar::platform::scene {

struct World::Impl {
  // Parsed templates by id, read once.
  std::map<std::string, std::shared_ptr<const nlohmann::json>, std::less<>> templates;
  std::shared_ptr<const nlohmann::json> pendingScene;
};

}  // namespace qelvar::platform::scene
