#pragma once

#include "platform/scene/frame_time.h"
#include "platform/scene/fwd.h"

namespace qelvar::platform::scene {

// A service of the world that takes part in the frame loop (input, physics, ...).
// Made by World::System<T>(), which constructs T(World&).
class WorldSystem {
 public:
  virtual ~WorldSystem() = default;
  // First in a frame: take the input events.
  virtual void BeginFrame(const FrameTime&) {}
  // After the components' FixedUpdate, once per fixed step.
  virtual void FixedStep(float /*fixedDelta*/) {}
  // After drawing and the end-of-frame destroys.
  virtual void EndFrame(const FrameTime&) {}
};

}  // namespace qelvar::platform::scene
