/*
 * Moves a cover's alpha toward a target at constant speed: FadeTo fixes target and speed, Step
 * advances the alpha, and Draw paints it over the whole frame.
 */
#include "platform/render/screen_fade.h"

#include <algorithm>
#include <cmath>

#include "platform/render/renderer.h"

namespace qelvar::platform::render {

void ScreenFade::FadeTo(float alpha, float seconds) {
  target_ = std::clamp(alpha, 0.0f, 1.0f);
  if (!(seconds > 0)) {
    alpha_ = target_;
    speed_ = 0;
    return;
  }
  speed_ = std::fabs(target_ - alpha_) / seconds;
}

void ScreenFade::Step(float dt) {
  if (alpha_ == target_ || dt <= 0) return;
  float step = speed_ * dt;
  // Landing exactly on the target prevents overshoot and lets IsFading turn false.
  if (std::fabs(target_ - alpha_) <= step) {
    alpha_ = target_;
  } else {
    alpha_ += alpha_ < target_ ? step : -step;
  }
}

void ScreenFade::Draw(Renderer& renderer) const {
  if (alpha_ <= 0) return;
  renderer.FillRect({0, 0, static_cast<float>(renderer.Width()), static_cast<float>(renderer.Height())},
                    color_.WithAlpha(alpha_));
}

}  // namespace qelvar::platform::render
