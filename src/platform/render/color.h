/*
 * A small color value with constexpr helpers for tinting and fading.
 */
#pragma once

#include <cstdint>

namespace qelvar::platform::render {

// 8-bit RGBA; alpha 255 is opaque.
struct Color {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;

  static constexpr Color White() { return {255, 255, 255, 255}; }
  static constexpr Color Black() { return {0, 0, 0, 255}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }

  // Component-wise product, as a tint multiplies an image.
  constexpr Color operator*(Color o) const {
    // The products are computed as int and rounded down: 128 * 128 / 255 gives 64, and 255 leaves
    // the other factor unchanged.
    return {static_cast<std::uint8_t>(r * o.r / 255), static_cast<std::uint8_t>(g * o.g / 255),
            static_cast<std::uint8_t>(b * o.b / 255), static_cast<std::uint8_t>(a * o.a / 255)};
  }
  constexpr Color WithAlpha(float alpha) const {
    float c = alpha < 0 ? 0 : (alpha > 1 ? 1 : alpha);
    // Scales the present alpha instead of replacing it: 200 at 0.5 becomes 100.
    return {r, g, b, static_cast<std::uint8_t>(a * c + 0.5f)};
  }
  constexpr bool operator==(const Color&) const = default;
};

}  // namespace qelvar::platform::render
