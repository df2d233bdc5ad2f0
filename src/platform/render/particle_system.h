#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/random.h"
#include "platform/render/color.h"
#include "platform/render/fwd.h"
#include "platform/render/rect.h"

namespace qelvar::platform::render {

struct ParticleSettings {
  std::string image;          // asset id; empty draws squares
  float ratePerSecond = 20;   // continuous emission while emitting
  int burst = 0;              // emitted at once by Play()
  float lifetime = 1;         // seconds
  float speed = 80;           // pixels per second
  float speedVariance = 20;
  float direction = -90;      // degrees, screen space (-90 is up)
  float spread = 360;         // degrees around the direction
  Vec2 gravity{0, 0};         // pixels per second squared
  float startSize = 10, endSize = 2;
  Color startColor = Color::White();
  Color endColor = Color{255, 255, 255, 0};
  int maxParticles = 256;
  bool emitting = true;
  std::uint64_t seed = 1;     // particles are scenery: their own stream, never the rules'
};

// Simple screen-space particles around an origin that the owner moves (a projected world point).
class ParticleSystem {
 public:
  explicit ParticleSystem(ParticleSettings settings = {});

  void Play();  // emit the burst and start emitting
  void Stop();  // stop emitting; living particles finish their lives
  void Clear();
  void Emit(int count);
  void Step(float dt);
  void Draw(Renderer& renderer) const;

  void SetOrigin(Vec2 origin) { origin_ = origin; }
  Vec2 Origin() const { return origin_; }
  std::size_t Count() const { return particles_.size(); }
  bool Emitting() const { return settings_.emitting; }
  ParticleSettings& Settings() { return settings_; }

 private:
  struct Particle {
    Vec2 position, velocity;
    float age = 0, lifetime = 1;
  };
  ParticleSettings settings_;
  core::RandomSource random_;
  std::vector<Particle> particles_;
  Vec2 origin_;
  float emitDebt_ = 0;
};

}  // namespace qelvar::platform::render
