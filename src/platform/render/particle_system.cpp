/*
 * Simulates short-lived particles and draws them as tinted images or, without an image, plain
 * rectangles. Step moves them, removes the expired and then emits, so that freed places count
 * under maxParticles at once.
 */
#include "platform/render/particle_system.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/render/renderer.h"

namespace qelvar::platform::render {
namespace {

// The difference is taken as int, so falling channels work too: 200 to 100 at 0.25 gives 175.
std::uint8_t Lerp8(std::uint8_t a, std::uint8_t b, float t) {
  return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
}

}  // namespace

ParticleSystem::ParticleSystem(ParticleSettings settings)
    : settings_(std::move(settings)), random_(settings_.seed) {}

void ParticleSystem::Play() {
  settings_.emitting = true;
  Emit(settings_.burst);
}

void ParticleSystem::Stop() { settings_.emitting = false; }

void ParticleSystem::Clear() {
  particles_.clear();
  emitDebt_ = 0;
}

void ParticleSystem::Emit(int count) {
  // Draw divides by the lifetime, so it must stay above 0.
  const float lifetime = std::max(settings_.lifetime, 0.001f);
  for (int i = 0; i < count && static_cast<int>(particles_.size()) < settings_.maxParticles; ++i) {
    // Spread is the full angle around the direction: 90 with a spread of 30 gives 75 to 105
    // degrees.
    float degrees = settings_.direction + random_.Range(-settings_.spread / 2, settings_.spread / 2);
    float rad = degrees * std::numbers::pi_v<float> / 180.0f;
    float speed = std::max(0.0f, settings_.speed + random_.Range(-settings_.speedVariance, settings_.speedVariance));
    particles_.push_back({origin_, {std::cos(rad) * speed, std::sin(rad) * speed}, 0, lifetime});
  }
}

void ParticleSystem::Step(float dt) {
  if (dt <= 0) return;
  for (auto& p : particles_) {
    p.age += dt;
    p.velocity = p.velocity + settings_.gravity * dt;
    p.position = p.position + p.velocity * dt;
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
  if (settings_.emitting && settings_.ratePerSecond > 0) {
    // Carries fractions between steps: 30 per second at 0.016 s adds 0.48, so the third step
    // reaches 1.44, emits one and keeps 0.44.
    emitDebt_ += settings_.ratePerSecond * dt;
    int whole = static_cast<int>(std::min(emitDebt_, static_cast<float>(settings_.maxParticles)));
    emitDebt_ -= static_cast<float>(whole);
    Emit(whole);
  }
}

void ParticleSystem::Draw(Renderer& renderer) const {
  for (const auto& p : particles_) {
    float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    float size = settings_.startSize + (settings_.endSize - settings_.startSize) * t;
    const Color& a = settings_.startColor;
    const Color& b = settings_.endColor;
    Color c{Lerp8(a.r, b.r, t), Lerp8(a.g, b.g, t), Lerp8(a.b, b.b, t), Lerp8(a.a, b.a, t)};
    Rect r{p.position.x - size / 2, p.position.y - size / 2, size, size};
    if (settings_.image.empty()) {
      renderer.FillRect(r, c);
    } else {
      ImageStyle style;
      style.tint = c;
      renderer.DrawImage(settings_.image, r, style);
    }
  }
}

}  // namespace qelvar::platform::render
