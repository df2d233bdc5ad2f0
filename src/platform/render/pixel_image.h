#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/color.h"

namespace qelvar::platform::render {

// A picture in memory, read and written pixel by pixel: row-major from the top-left corner.
class PixelImage {
 public:
  PixelImage() = default;
  // Negative sizes count as 0.
  PixelImage(int width, int height, Color fill = Color::Clear());

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Outside the picture: transparent black, and writes are dropped.
  Color At(int x, int y) const;
  void Set(int x, int y, Color color);
  bool operator==(const PixelImage&) const = default;

 private:
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  int width_ = 0, height_ = 0;
  std::vector<Color> pixels_;
};

// The picture of PNG file bytes; nullopt with the reason in *error for anything else, a cut-off
// file included.
std::optional<PixelImage> DecodePng(std::string_view bytes, std::string* error = nullptr);
// PNG file bytes of the picture, alpha kept; nullopt with the reason in *error.
std::optional<std::string> EncodePng(const PixelImage& image, std::string* error = nullptr);

}  // namespace qelvar::platform::render
