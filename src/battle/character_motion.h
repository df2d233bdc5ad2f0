#pragma once
// The simple motion of a character's picture, read from its animator's current
// clip: a bob while walking, a lunge while acting, a flash when hurt, a fade
// when it falls. New art replaces the picture without a change here.

#include <utility>
#include <vector>

#include "platform/render/color.h"
#include "platform/render/fwd.h"
#include "platform/scene/component.h"
#include "platform/scene/fwd.h"
#include "platform/scene/object_handle.h"
#include "platform/scene/vec3.h"

namespace qelvar::battle {

class CharacterMotion : public platform::scene::Component {
 public:
  platform::scene::ObjectHandle picture;  // the drawn child; the first with a sprite when not set
  float bobHeight = 0.15f;
  float lungeDistance = 0.6f;
  platform::render::Color baseTint = platform::render::Color::White();
  // The art looks left: mirrored when its character faces right. Pictures face right otherwise.
  bool artFacesLeft = false;

  void Start() override;
  void LateUpdate(const platform::scene::FrameTime& time) override;
  void Read(platform::scene::JsonReader& reader);

 private:
  platform::scene::Vec3 rest_;
  // The picture's other layers (an outline) fade with it.
  std::vector<std::pair<platform::render::SpriteRenderer*, platform::render::Color>> layers_;
};

}  // namespace qelvar::battle
