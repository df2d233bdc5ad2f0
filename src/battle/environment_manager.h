#pragma once
// The scrolling background: a row of scenery pieces that slides left while the
// party walks between waves, recycling the piece that leaves the band.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/random.h"
#include "platform/render/color.h"
#include "platform/scene/component.h"
#include "platform/scene/fwd.h"
#include "platform/scene/object_handle.h"
#include "platform/scene/vec3.h"

namespace qelvar::battle {

struct Box {
  platform::scene::Vec3 center;
  platform::scene::Vec3 size;
  float Left() const { return center.x - size.x / 2; }
  float Right() const { return center.x + size.x / 2; }
  float Top() const { return center.y + size.y / 2; }
  bool Overlaps(const Box& o) const;
  bool Contains(platform::scene::Vec3 p) const;
};

// A scenery piece; its extent is its box collider's, or its own size without one.
class EnvironmentObject : public platform::scene::Component {
 public:
  platform::scene::Vec3 size{1, 1, 1};
  Box GetBounds() const;
  void Read(platform::scene::JsonReader& reader);
};

class EnvironmentManager : public platform::scene::Component {
 public:
  static constexpr size_t kMaxPieces = 64;

  Box recycleBounds{{0, 0, 0}, {20, 4, 1}};
  std::vector<std::string> spawningObjects;  // asset ids of the pieces
  float moveSpeed = 5;
  // A row farther back is drawn larger and hazier: each piece's scale and a tint over its pictures.
  float pieceScale = 1;
  platform::render::Color tint = platform::render::Color::White();
  bool isPause = false;
  bool spawnOnAwake = false;
  bool isSpawned = false;
  std::vector<platform::scene::ComponentHandle<EnvironmentObject>> objects;
  // Scenery draws have their own stream, so that art never changes a fight.
  platform::core::RandomSource random{0x5ce9e};

  void SpawnObjects();
  void Awake() override;
  void Update(const platform::scene::FrameTime& time) override;
  void Read(platform::scene::JsonReader& reader);
};

}  // namespace qelvar::battle
