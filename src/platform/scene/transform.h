#pragma once

#include "platform/scene/vec3.h"

namespace qelvar::platform::scene {

// Local placement relative to the parent object.
struct Transform {
  Vec3 position;
  float rotationY = 0;  // degrees about the up axis
  Vec3 scale{1, 1, 1};
};

}  // namespace qelvar::platform::scene
