/*
 * Lays scenery pieces side by side across a band and scrolls them to the left. SpawnObjects fills
 * the row from the band's left edge with random pieces until one falls outside; Update shifts the
 * row and moves its first piece to the end once that has left the band. Both rely on the list
 * running from left to right and on GetBounds for a piece's width.
 */
#include "battle/environment_manager.h"

#include <cmath>

#include "battle/game_effect.h"
#include "platform/core/log.h"
#include "platform/physics/collider.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/style_reader.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace qelvar::battle {

using platform::scene::Vec3;

bool Box::Overlaps(const Box& o) const {
  // Both sides are doubled to spare the halving. The test is strict, so boxes that just touch do
  // not overlap: widths 20 and 4 with centres 12 apart give 24 < 24, which is false.
  return std::abs(center.x - o.center.x) * 2 < size.x + o.size.x &&
         std::abs(center.y - o.center.y) * 2 < size.y + o.size.y &&
         std::abs(center.z - o.center.z) * 2 < size.z + o.size.z;
}

// Unlike Overlaps this includes the border, so a piece that ends exactly on the band's edge still
// covers it.
bool Box::Contains(Vec3 p) const {
  return std::abs(p.x - center.x) * 2 <= size.x && std::abs(p.y - center.y) * 2 <= size.y &&
         std::abs(p.z - center.z) * 2 <= size.z;
}

Box EnvironmentObject::GetBounds() const {
  Vec3 extent = size;
  Vec3 offset;
  if (auto* collider = Object().GetComponent<platform::physics::Collider>();
      collider && collider->shape == platform::physics::ColliderShape::Box) {
    // The collider keeps its ground extent in size, so size.y is the depth here and height is the
    // vertical extent.
    extent = {collider->size.x, collider->height, collider->size.y};
    offset = collider->center;
  }
  const Vec3 scale = Object().WorldScale();
  extent = {extent.x * scale.x, extent.y * scale.y, extent.z * scale.z};
  // The piece's position is its top-left corner, as the row places it.
  Vec3 center = Object().WorldPosition() + offset;
  // From the top-left corner the centre lies half a width to the right and half a height down;
  // depth is already centred.
  center.x += extent.x / 2;
  center.y -= extent.y / 2;
  return {center, extent};
}

void EnvironmentObject::Read(platform::scene::JsonReader& r) {
  size = r.Vector3("size", size);
}

void EnvironmentManager::Awake() {
  if (spawnOnAwake) SpawnObjects();
}

void EnvironmentManager::SpawnObjects() {
  for (auto it = objects.rbegin(); it != objects.rend(); ++it)
    if (EnvironmentObject* o = it->Get()) World().Destroy(o->Object());
  objects.clear();
  // Set even when there is nothing to spawn; Update then stops at the empty list.
  isSpawned = true;
  if (spawningObjects.empty()) {
    platform::core::LogWarning("Environment has no pieces to spawn");
    return;
  }
  float x = recycleBounds.Left();
  const float y = recycleBounds.Top();
  const float z = recycleBounds.center.z;
  while (objects.size() < kMaxPieces) {
    const auto index = static_cast<size_t>(random.Range(0, static_cast<int32_t>(spawningObjects.size())));
    auto* piece = InstantiateAsset(World(), spawningObjects[index], &Object());
    auto* environment = piece ? piece->GetComponent<EnvironmentObject>() : nullptr;
    if (!environment) {
      if (piece) World().Destroy(*piece);
      platform::core::LogWarning("Environment piece '" + spawningObjects[index] +
                                 "' has no EnvironmentObject");
      return;
    }
    piece->Local().scale = {pieceScale, pieceScale, pieceScale};
    for (auto* sprite : piece->GetComponentsInChildren<platform::render::SpriteRenderer>(true))
      sprite->style.tint = sprite->style.tint * tint;
    piece->SetWorldPosition({x, y, z});
    piece->SetActive(true);
    objects.push_back(environment->HandleAs<EnvironmentObject>());
    const Box b = environment->GetBounds();
    if (b.size.x <= 0) {
      platform::core::LogWarning("Environment piece '" + spawningObjects[index] + "' has no width");
      return;
    }
    // The piece was listed before this test, so the first one outside the band stays in the row as
    // a spare that scrolls in.
    if (!b.Overlaps(recycleBounds)) return;
    x += b.size.x;
    // A single piece that spans the band from edge to edge is enough, and the row ends there.
    if (b.Contains({recycleBounds.Left(), b.center.y, b.center.z}) &&
        b.Contains({recycleBounds.Right(), b.center.y, b.center.z}))
      return;
  }
}

void EnvironmentManager::Update(const platform::scene::FrameTime& time) {
  if (isPause || !isSpawned) return;
  // Handles of destroyed pieces go first, because the loop below uses each one unchecked.
  std::erase_if(objects, [](const auto& h) { return !h; });
  if (objects.empty()) return;
  for (auto& h : objects) {
    auto& o = h->Object();
    Vec3 p = o.WorldPosition();
    p.x -= moveSpeed * time.deltaTime;
    o.SetWorldPosition(p);
  }
  EnvironmentObject* first = objects.front().Get();
  if (first->GetBounds().Overlaps(recycleBounds) || objects.size() < 2) return;
  EnvironmentObject* last = objects.back().Get();
  Vec3 p = first->Object().WorldPosition();
  // The new place is the last piece's left edge plus its width: a last piece at x = 8 that is 4
  // wide puts this one at 12.
  p.x = last->Object().WorldPosition().x + last->GetBounds().size.x;
  first->Object().SetWorldPosition(p);
  // Turning the list along with the pieces keeps the leftmost at the front, where the next frame
  // looks for it. At most one piece moves over per frame.
  objects.push_back(objects.front());
  objects.erase(objects.begin());
}

void EnvironmentManager::Read(platform::scene::JsonReader& r) {
  auto bounds = r.Child("recycleBounds");
  if (r.Has("recycleBounds")) {
    recycleBounds.center = bounds.Vector3("center", recycleBounds.center);
    recycleBounds.size = bounds.Vector3("size", recycleBounds.size);
  }
  spawningObjects = r.StringList("spawningObjects");
  moveSpeed = r.Float("moveSpeed", moveSpeed);
  isPause = r.Bool("isPause", isPause);
  spawnOnAwake = r.Bool("spawnOnAwake", spawnOnAwake);
  pieceScale = r.Float("pieceScale", pieceScale);
  if (r.Has("tint")) tint = platform::render::ReadColor(r, "tint", tint);
}

}  // namespace qelvar::battle
