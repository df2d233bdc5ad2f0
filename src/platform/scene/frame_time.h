#pragma once

#include <cstdint>

namespace qelvar::platform::scene {

struct FrameTime {
  float deltaTime = 0;          // scaled by the world's time scale
  float unscaledDeltaTime = 0;  // real
  double time = 0;              // scaled seconds since the world began
  double unscaledTime = 0;
  int64_t frame = 0;            // 1 in the first frame
};

}  // namespace qelvar::platform::scene
