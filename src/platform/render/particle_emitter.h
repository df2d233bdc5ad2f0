/*
 * Declares a component that owns its particle system and is drawn by depth along with other scene
 * drawables.
 */
#pragma once

#include "platform/render/particle_system.h"
#include "platform/render/render_target.h"
#include "platform/scene/component.h"
#include "platform/scene/fwd.h"

namespace qelvar::platform::render {

// Particles at the object's projected position, stepped in scaled time.
class ParticleEmitter : public scene::Component, public DepthDrawable {
 public:
  ParticleSystem particles;
  // Looked at in Awake, so Read has to fill it before then to have an effect.
  bool playOnAwake = true;

  void Awake() override;
  void Update(const scene::FrameTime& time) override;
  void Draw(scene::DrawTarget& target) override;
  float DepthFrom(const scene::CameraView& view) const override;
  void Read(scene::JsonReader& reader);
};

}  // namespace qelvar::platform::render
