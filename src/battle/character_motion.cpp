/*
 * Poses a character's picture after the frame's updates, from its animator's current clip. Start
 * finds the picture and records its resting position and the tints of its sprites. LateUpdate
 * works out a fresh offset and tint from those records each time, so nothing adds up from frame to
 * frame.
 */
#include "battle/character_motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/anim/animator.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"

namespace qelvar::battle {

using platform::render::Color;

void CharacterMotion::Start() {
  if (!picture)
    if (auto* sprite = Object().GetComponentInChildren<platform::render::SpriteRenderer>(true))
      picture = sprite->Object().Handle();
  if (auto* p = picture.Get()) {
    rest_ = p->Local().position;
    auto* main = p->GetComponent<platform::render::SpriteRenderer>();
    if (main) baseTint = main->style.tint;
    for (auto* sprite : p->GetComponentsInChildren<platform::render::SpriteRenderer>(true))
      if (sprite != main) layers_.emplace_back(sprite, sprite->style.tint);
  }
}

void CharacterMotion::LateUpdate(const platform::scene::FrameTime&) {
  auto* p = picture.Get();
  auto* animator = Object().GetComponent<platform::anim::Animator>();
  if (!p || !animator) return;
  const platform::anim::AnimationClip* clip = animator->CurrentClip();
  const std::string motion = clip ? clip->motion : std::string();
  const float t = animator->StateTime();
  const float n = std::clamp(animator->NormalizedTime(), 0.0f, 1.0f);
  constexpr float pi = std::numbers::pi_v<float>;
  platform::scene::Vec3 offset;
  Color tint = baseTint;
  if (motion == "walk") {
    // The absolute sine gives four hops per unit of state time: sin(4πt) has a period of 0.5, and
    // folding its lower half up halves that.
    offset.y = bobHeight * std::abs(std::sin(t * 2 * pi * 2));
  } else if (motion == "lunge") {
    offset.z = lungeDistance * std::sin(pi * n);
  } else if (motion == "hurt") {
    // Green and blue start at 105 (255 - 150) and climb back to 255 as n reaches 1, so the picture
    // turns red and recovers.
    const auto fade = static_cast<std::uint8_t>(255 - 150 * (1 - n));
    tint = tint * Color{255, fade, fade, 255};
    offset.z = -0.15f * std::sin(pi * n);
  } else if (motion == "dead") {
    tint = tint.WithAlpha(1 - n * 0.85f);
    offset.y = -0.2f * n;
  }
  p->Local().position = rest_ + offset;
  // Facing its foes: the world's +x is the picture's right.
  const bool facesRight = Object().Forward().x >= 0;
  // Equal means mirrored: art drawn to the left is flipped to face right, and art drawn to the
  // right is flipped to face left.
  const bool flip = facesRight == artFacesLeft;
  if (auto* sprite = p->GetComponent<platform::render::SpriteRenderer>()) {
    sprite->style.tint = tint;
    sprite->flipX = flip;
  }
  // The floor of 1 keeps a base tint with zero alpha from dividing by zero.
  const float alpha = static_cast<float>(tint.a) / std::max(1.0f, static_cast<float>(baseTint.a));
  for (auto& [sprite, base] : layers_) {
    sprite->style.tint = base.WithAlpha(alpha);
    sprite->flipX = flip;
  }
}

void CharacterMotion::Read(platform::scene::JsonReader& r) {
  if (r.Has("picture")) r.ObjectRef("picture", picture);
  bobHeight = r.Float("bobHeight", bobHeight);
  lungeDistance = r.Float("lungeDistance", lungeDistance);
  artFacesLeft = r.Bool("artFacesLeft", artFacesLeft);
}

}  // namespace qelvar::battle
