#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/color.h"
#include "platform/render/rect.h"

namespace qelvar::platform::render {

enum class FillMethod : std::int32_t { Horizontal = 0, Vertical = 1, Radial = 2 };

// How an image is drawn into its rectangle.
struct ImageStyle {
  Color tint = Color::White();
  bool filled = false;          // draw only fillAmount of the picture
  FillMethod fillMethod = FillMethod::Horizontal;
  float fillAmount = 1;         // 0..1
  bool fillFromEnd = false;     // right, top, or counter-clockwise instead of left, bottom, clockwise
  bool preserveAspect = false;  // fit the picture inside the rectangle, centred
  bool flipX = false;           // mirrored left to right (a character facing the other way)
};

enum class TextAlign : std::int32_t { Left = 0, Center = 1, Right = 2 };
enum class TextVAlign : std::int32_t { Top = 0, Middle = 1, Bottom = 2 };

struct TextStyle {
  int size = 18;  // pixels
  Color color = Color::White();
  TextAlign align = TextAlign::Left;
  TextVAlign valign = TextVAlign::Middle;
  bool bold = false;
  bool wrap = false;  // break lines at the rectangle's width
};

struct RendererSettings {
  int width = 1280;
  int height = 720;
  bool window = false;  // false: draw into an offscreen surface, no display needed
  std::string title = "Qelvar";
  // Asset ids ("icons/sword") are looked up below this folder, as .svg then .png.
  std::filesystem::path contentDir;
  // Empty: the DejaVu font found at build time.
  std::filesystem::path fontPath;
  std::filesystem::path boldFontPath;
};

// The one drawing surface of a run: a window or an offscreen picture of the same size.
// Images and text are cached per renderer; a missing asset logs one warning and draws a
// visible placeholder instead.
class Renderer {
 public:
  // Null with *error set when SDL cannot make the surface or window.
  static std::unique_ptr<Renderer> Create(const RendererSettings& settings, std::string* error = nullptr);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  int Width() const;
  int Height() const;
  bool HasWindow() const;
  const RendererSettings& Settings() const;

  void BeginFrame(Color clear = Color::Black());
  // Shows the frame in the window; a no-op offscreen. Take screenshots before this.
  void EndFrame();

  void FillRect(const Rect& rect, Color color);
  void DrawRectOutline(const Rect& rect, Color color, float thickness = 1);
  // With quarter-circle corners of `radius` pixels (a plain rectangle below 1).
  void FillRoundedRect(const Rect& rect, Color color, float radius);
  void DrawRoundedOutline(const Rect& rect, Color color, float thickness, float radius);
  // The share `amount` of an ellipse filling `rect`, clockwise from the top (a cooldown).
  void FillRadial(const Rect& rect, Color color, float amount, bool counterClockwise = false);
  void DrawImage(std::string_view assetId, const Rect& rect, const ImageStyle& style = {});
  void DrawText(std::string_view text, const Rect& rect, const TextStyle& style = {});
  Vec2 MeasureText(std::string_view text, int size, bool bold = false);
  // Natural size of an image asset in pixels (SVG: its view box); 0x0 when missing.
  Vec2 ImageSize(std::string_view assetId);
  bool ImageExists(std::string_view assetId);

  // Clipping nests: each push intersects with the current clip.
  void PushClip(const Rect& rect);
  void PopClip();

  // Whole-frame pixel access, ARGB8888 row-major, for screenshots and tests.
  std::vector<std::uint32_t> ReadPixels();
  Color PixelAt(int x, int y);
  bool SaveScreenshot(const std::filesystem::path& file, std::string* error = nullptr);

  // Counters of the last frame, for benchmarks and tests.
  struct Stats {
    int drawCalls = 0;
    int textCacheSize = 0;
    int imageCacheSize = 0;
  };
  Stats LastStats() const;

  // The SDL renderer behind this object (SDL_Renderer*), for the input and window code.
  void* NativeRenderer() const;
  void* NativeWindow() const;

 private:
  struct Impl;
  explicit Renderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Starts or stops the platform's text input (typed characters, the on-screen keyboard).
void SetTextInputActive(bool active);

// The DejaVu font path the build found, or empty.
std::filesystem::path DefaultFontPath(bool bold = false);

}  // namespace qelvar::platform::render
