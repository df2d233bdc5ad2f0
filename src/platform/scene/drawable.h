#pragma once

namespace qelvar::platform::scene {

// What the renderer draws into; the renderer derives its own target from it, so
// that the world carries no graphics type.
class DrawTarget {
 public:
  virtual ~DrawTarget() = default;
};

// A component that can be drawn (a picture, a widget, particles). The world lists
// the active ones; the renderer orders them (layer, then depth) and draws them.
class Drawable {
 public:
  virtual ~Drawable() = default;
  // Higher layers are drawn later (on top): world pictures 0, widgets above.
  virtual int DrawLayer() const { return 0; }
  virtual void Draw(DrawTarget& target) = 0;
};

}  // namespace qelvar::platform::scene
