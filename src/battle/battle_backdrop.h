#pragma once
// What lies behind the fight: a sky fading to the horizon, far silhouettes along it
// and the ground in perspective with the path the parties stand on. It is drawn
// before every picture of the field; each environment brings its own template.

#include <string>
#include <vector>

#include "platform/render/color.h"
#include "platform/scene/component.h"
#include "platform/scene/drawable.h"
#include "platform/scene/fwd.h"

namespace qelvar::battle {

class BattleBackdrop : public platform::scene::Component, public platform::scene::Drawable {
 public:
  using Color = platform::render::Color;
  Color skyTop{40, 70, 120, 255};
  Color skyBottom{150, 190, 210, 255};
  Color groundFar{70, 110, 60, 255};
  Color groundNear{40, 70, 36, 255};
  Color pathColor{120, 100, 70, 255};
  // The band of ground the parties stand on, between two depths (world z).
  float pathNear = -4, pathFar = 6;
  // A sun or moon: a disc in screen fractions (x, y) and its radius in pixels at 720 lines.
  bool sun = true;
  Color sunColor{255, 240, 200, 200};
  float sunX = 0.78f, sunY = 0.16f, sunRadius = 34;
  // Silhouettes along the horizon, repeated across the screen.
  struct Ridge {
    std::string image;
    Color color;
    float height = 0.2f;  // share of the screen's height
    float width = 0.25f;  // share of the screen's width, one copy
    float lift = 0;       // share of the screen's height above the horizon line
  };
  std::vector<Ridge> ridges;
  // Hanging shapes from the top (a cave's ceiling), repeated across the screen.
  std::vector<Ridge> ceiling;

  int DrawLayer() const override { return -100; }
  void Draw(platform::scene::DrawTarget& target) override;
  void Read(platform::scene::JsonReader& reader);
};

}  // namespace qelvar::battle
