/*
 * Ties a particle system to a scene object. Update ages and emits particles, while Draw projects
 * the object to the screen and hands that point over as the origin for later emissions. The
 * particles themselves therefore live in screen space.
 */
#include "platform/render/particle_emitter.h"

#include "platform/render/style_reader.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"

namespace qelvar::platform::render {

void ParticleEmitter::Awake() {
  if (playOnAwake) {
    particles.Play();
  } else {
    // Ends emission whatever the settings held; particles already alive are kept.
    particles.Stop();
  }
}

void ParticleEmitter::Update(const scene::FrameTime& time) { particles.Step(time.deltaTime); }

float ParticleEmitter::DepthFrom(const scene::CameraView& view) const {
  return DepthOf(view, Object().WorldPosition());
}

void ParticleEmitter::Draw(scene::DrawTarget& base) {
  auto* target = dynamic_cast<RenderTarget*>(&base);
  if (!target || !target->View()) return;
  scene::Vec3 p = target->View()->WorldToScreen(Object().WorldPosition());
  // Nothing is drawn and the origin stays as it was, since x and y are of no use for a point in
  // front of the near clip.
  if (p.z < target->View()->nearClip) return;
  // Living particles keep their screen positions; new ones start at the object.
  particles.SetOrigin({p.x, p.y});
  particles.Draw(target->GetRenderer());
}

void ParticleEmitter::Read(scene::JsonReader& reader) {
  // A reference, so the values read below go straight into the system; its current settings serve
  // as fallbacks.
  ParticleSettings& s = particles.Settings();
  s.image = reader.String("image", s.image);
  s.ratePerSecond = reader.Float("ratePerSecond", s.ratePerSecond);
  s.burst = reader.Int("burst", s.burst);
  s.lifetime = reader.Float("lifetime", s.lifetime);
  s.speed = reader.Float("speed", s.speed);
  s.speedVariance = reader.Float("speedVariance", s.speedVariance);
  s.direction = reader.Float("direction", s.direction);
  s.spread = reader.Float("spread", s.spread);
  s.gravity = reader.Vector2("gravity", s.gravity);
  s.startSize = reader.Float("startSize", s.startSize);
  s.endSize = reader.Float("endSize", s.endSize);
  s.startColor = ReadColor(reader, "startColor", s.startColor);
  s.endColor = ReadColor(reader, "endColor", s.endColor);
  s.maxParticles = reader.Int("maxParticles", s.maxParticles);
  playOnAwake = reader.Bool("playOnAwake", playOnAwake);
}

}  // namespace qelvar::platform::render
