#pragma once

#include "platform/render/color.h"
#include "platform/render/fwd.h"

namespace qelvar::platform::render {

// A full-screen colour over everything, faded in real time so that a paused game still fades.
class ScreenFade {
 public:
  explicit ScreenFade(Color color = Color::Black()) : color_(color) {}

  // Moves the cover's alpha to `alpha` (0 clear, 1 covered) over `seconds`; 0 jumps at once.
  void FadeTo(float alpha, float seconds);
  void FadeOut(float seconds) { FadeTo(1, seconds); }
  void FadeIn(float seconds) { FadeTo(0, seconds); }
  void Step(float unscaledDt);
  void Draw(Renderer& renderer) const;

  float Alpha() const { return alpha_; }
  bool IsFading() const { return alpha_ != target_; }
  void SetColor(Color color) { color_ = color; }

 private:
  Color color_;
  float alpha_ = 0;
  float target_ = 0;
  float speed_ = 0;  // alpha per second
};

}  // namespace qelvar::platform::render
