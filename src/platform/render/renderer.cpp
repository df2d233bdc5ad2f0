/*
 * Draws rectangles, pictures and text through an SDL renderer that targets either a window or,
 * without one, a memory surface. Impl owns the SDL objects and the font, image and text caches,
 * which are filled on first use. A frame runs from BeginFrame, which advances the frame counter
 * and resets clips and counts, to EndFrame, which trims the text cache, publishes the counts and
 * presents the window. The frame counter also stamps cached rasters and text, so eviction can pick
 * what has gone unused.
 */
#include "platform/render/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include "platform/core/log.h"

namespace qelvar::platform::render {
namespace {

constexpr int kMaxSizedRasters = 8;     // per SVG: sizes kept at once
constexpr std::size_t kTextCacheSoftLimit = 512;
constexpr std::int64_t kTextIdleFrames = 120;

void Warn(const std::string& message) { core::LogWarning(message); }

struct TextureDeleter {
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

struct SizedRaster {
  int w = 0, h = 0;
  TexturePtr texture;
  std::int64_t lastFrame = 0;
};

struct ImageAsset {
  // Stays true when loading fails, so the entry also remembers the failure.
  bool missing = true;
  bool svg = false;
  std::string fileBytes;  // SVG source, rasterized again for each size asked for
  int naturalW = 0, naturalH = 0;
  TexturePtr natural;     // PNG at its own size
  std::vector<SizedRaster> rasters;
};

struct TextEntry {
  TexturePtr texture;
  int w = 0, h = 0;
  std::int64_t lastFrame = 0;
};

bool SafeAssetId(std::string_view id) {
  // An absolute right-hand path would replace contentDir when Image joins the two, hence no
  // leading slash; the colon rule covers drive letters.
  if (id.empty() || id.front() == '/' || id.front() == '\\') return false;
  // The match is on the characters, not on path parts, so 'a..b' is refused as well as '../a'.
  if (id.find("..") != std::string_view::npos || id.find(':') != std::string_view::npos) return false;
  // The cast keeps UTF-8 bytes above 0x7F acceptable where char is signed; they would otherwise
  // compare as negative.
  return std::none_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& out) {
  SDL_RWops* rw = SDL_RWFromFile(path.string().c_str(), "rb");
  if (!rw) return false;
  Sint64 size = SDL_RWsize(rw);
  if (size < 0) {
    SDL_RWclose(rw);
    return false;
  }
  out.resize(static_cast<std::size_t>(size));
  std::size_t got = size > 0 ? SDL_RWread(rw, out.data(), 1, out.size()) : 0;
  SDL_RWclose(rw);
  // A short read counts as failure, while an empty file succeeds with empty bytes.
  return got == out.size();
}

SDL_FRect ToSdl(const Rect& r) { return {r.x, r.y, r.w, r.h}; }

Rect FitAspect(const Rect& r, float aspectWH) {
  if (aspectWH <= 0 || r.w <= 0 || r.h <= 0) return r;
  // Tries the full width first: a square picture in 200 x 100 asks for height 200, so it becomes
  // 100 x 100, shifted right by 50.
  float w = r.w, h = r.w / aspectWH;
  if (h > r.h) {
    h = r.h;
    w = r.h * aspectWH;
  }
  return {r.x + (r.w - w) / 2, r.y + (r.h - h) / 2, w, h};
}

}  // namespace

struct Renderer::Impl {
  RendererSettings settings;
  SDL_Window* window = nullptr;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* sdl = nullptr;
  bool videoInit = false;
  bool ttfInit = false;
  std::int64_t frame = 0;
  Stats stats;
  Stats current;

  std::map<std::pair<int, bool>, TTF_Font*> fonts;
  std::unordered_set<std::string> warned;
  std::unordered_map<std::string, ImageAsset> images;
  std::unordered_map<std::string, TextEntry> texts;
  TexturePtr placeholder;
  std::vector<SDL_Rect> clips;

  ~Impl() {
    // Textures go before the renderer because SDL_DestroyRenderer frees those it still owns, and
    // the members' own destructors would run too late. The null checks and init flags let a
    // half-built Impl from a failed Create pass through here.
    texts.clear();
    images.clear();
    placeholder.reset();
    for (auto& [key, font] : fonts) TTF_CloseFont(font);
    fonts.clear();
    if (sdl) SDL_DestroyRenderer(sdl);
    // The software renderer draws into this surface, so it is released after the renderer.
    if (surface) SDL_FreeSurface(surface);
    if (window) SDL_DestroyWindow(window);
    if (ttfInit) TTF_Quit();
    if (videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // With no subsystem left in use, this frees SDL's per-thread error text too.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }

  void SetBlend(Color color) {
    const bool opaque = color.a == 255;
    // Skips the SDL call while the mode is unchanged. That holds only if blend mode changes go
    // through here; one made directly on sdl would leave opaqueDraw stale.
    if (opaque == opaqueDraw) return;
    opaqueDraw = opaque;
    SDL_SetRenderDrawBlendMode(sdl, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  }
  // Starts false to match the BLEND mode that Create sets.
  bool opaqueDraw = false;

  void WarnOnce(const std::string& key, const std::string& message) {
    if (warned.insert(key).second) Warn(message);
  }

  TTF_Font* Font(int size, bool bold) {
    // Clamped before the key is made, so sizes 0 and -3 share the entry for size 1.
    size = std::clamp(size, 1, 512);
    auto key = std::make_pair(size, bold);
    if (auto it = fonts.find(key); it != fonts.end()) return it->second;
    std::filesystem::path path = bold ? settings.boldFontPath : settings.fontPath;
    if (path.empty()) path = DefaultFontPath(bold);
    // Bold text tries its own file, the built-in bold font, then the regular file and last the
    // built-in regular font. Only empty paths move down this chain; a path that fails to open does
    // not.
    if (path.empty() && bold) path = settings.fontPath.empty() ? DefaultFontPath(false) : settings.fontPath;
    TTF_Font* font = path.empty() ? nullptr : TTF_OpenFont(path.string().c_str(), size);
    if (!font) WarnOnce("font:" + path.string(), "Font not found: '" + path.string() + "'; text is drawn as boxes");
    fonts[key] = font;  // a failed open is remembered, so it warns once
    return font;
  }

  SDL_Texture* Placeholder() {
    if (!placeholder) {
      SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_ARGB8888);
      auto* px = static_cast<Uint32*>(s->pixels);
      Uint32 magenta = 0xFFFF00FF, black = 0xFF000000;
      px[0] = magenta;
      px[1] = black;
      auto* row2 = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + s->pitch);
      row2[0] = black;
      row2[1] = magenta;
      placeholder.reset(SDL_CreateTextureFromSurface(sdl, s));
      SDL_FreeSurface(s);
      // Nearest sampling keeps hard-edged squares when the 2 x 2 texture is stretched.
      SDL_SetTextureScaleMode(placeholder.get(), SDL_ScaleModeNearest);
    }
    return placeholder.get();
  }

  ImageAsset& Image(std::string_view id) {
    std::string key(id);
    if (auto it = images.find(key); it != images.end()) return it->second;
    // Stored before anything is checked, so each early return below leaves a missing entry and the
    // disk is not tried again for this id. References into an unordered_map survive later
    // insertions, which lets callers hold the result.
    ImageAsset& asset = images[key];
    if (!SafeAssetId(id)) {
      WarnOnce("image:" + key, "Image id not allowed: '" + key + "'");
      return asset;
    }
    std::filesystem::path base = settings.contentDir / key;
    std::vector<std::filesystem::path> candidates;
    // An id with an extension names one file; 'icons/sword' tries icons/sword.svg, then
    // icons/sword.png.
    if (base.has_extension()) {
      candidates.push_back(base);
    } else {
      candidates.push_back(base.string() + ".svg");
      candidates.push_back(base.string() + ".png");
    }
    for (const auto& path : candidates) {
      std::string bytes;
      // Only an unreadable file leads to the next candidate; one that reads but does not decode
      // ends the search.
      if (!ReadWholeFile(path, bytes)) continue;
      bool svg = path.extension() == ".svg";
      // SDL_image leaks a little on SVG text it cannot parse; text that is plainly no SVG is not handed to it.
      if (svg && bytes.find("<svg") == std::string::npos) {
        WarnOnce("image:" + key, "Image '" + path.string() + "' cannot be read: not an SVG document");
        return asset;
      }
      SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
      SDL_Surface* s = svg ? IMG_LoadSVG_RW(rw) : IMG_Load_RW(rw, 0);
      SDL_RWclose(rw);
      if (!s) {
        WarnOnce("image:" + key, "Image '" + path.string() + "' cannot be read: " + IMG_GetError());
        return asset;
      }
      asset.missing = false;
      asset.svg = svg;
      asset.naturalW = s->w;
      asset.naturalH = s->h;
      if (svg) {
        // Moved only now, because the stream above read straight from bytes.
        asset.fileBytes = std::move(bytes);
      } else {
        asset.natural.reset(SDL_CreateTextureFromSurface(sdl, s));
        SDL_SetTextureBlendMode(asset.natural.get(), SDL_BLENDMODE_BLEND);
      }
      SDL_FreeSurface(s);
      return asset;
    }
    WarnOnce("image:" + key, "Image not found: '" + key + "'");
    return asset;
  }

  // The texture to draw an asset at w x h pixels: SVGs are rasterized at that size.
  SDL_Texture* TextureFor(ImageAsset& asset, int w, int h) {
    if (asset.missing) return Placeholder();
    if (!asset.svg) return asset.natural.get();
    // Larger requests get a raster capped at 4096 that the caller's target rectangle stretches; a
    // size rounded to 0 becomes 1.
    w = std::clamp(w, 1, 4096);
    h = std::clamp(h, 1, 4096);
    for (auto& r : asset.rasters) {
      if (r.w == w && r.h == h) {
        r.lastFrame = frame;
        return r.texture.get();
      }
    }
    SDL_RWops* rw = SDL_RWFromConstMem(asset.fileBytes.data(), static_cast<int>(asset.fileBytes.size()));
    SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, w, h);
    SDL_RWclose(rw);
    if (!s) return Placeholder();
    if (static_cast<int>(asset.rasters.size()) >= kMaxSizedRasters) {
      // The ninth size replaces the one used longest ago. That destroys its texture, so a returned
      // pointer should not be kept past the next call for the same asset.
      auto oldest = std::min_element(asset.rasters.begin(), asset.rasters.end(),
                                     [](const auto& a, const auto& b) { return a.lastFrame < b.lastFrame; });
      asset.rasters.erase(oldest);
    }
    SizedRaster raster{w, h, TexturePtr(SDL_CreateTextureFromSurface(sdl, s)), frame};
    SDL_FreeSurface(s);
    SDL_SetTextureBlendMode(raster.texture.get(), SDL_BLENDMODE_BLEND);
    asset.rasters.push_back(std::move(raster));
    return asset.rasters.back().texture.get();
  }

  void ApplyClip() {
    if (clips.empty()) {
      SDL_RenderSetClipRect(sdl, nullptr);
    } else {
      SDL_RenderSetClipRect(sdl, &clips.back());
    }
  }

  void DrawRadial(SDL_Texture* tex, const Rect& r, Color tint, float amount, bool counterClockwise) {
    // A fan from the centre; corners are vertices so every edge segment is straight.
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    // 0.3 of a turn gives 108 degrees and the angles 0, 45, 90 and 108, hence three triangles.
    const float total = amount * 360.0f;
    std::vector<float> angles;
    for (float a = 0; a < total; a += 45.0f) angles.push_back(a);
    angles.push_back(total);
    auto point = [&](float degrees) {
      float rad = degrees * std::numbers::pi_v<float> / 180.0f;
      float dx = std::sin(rad), dy = -std::cos(rad);
      if (counterClockwise) dx = -dx;
      // Dividing by the larger component pushes the direction out to the square's edge: at 45
      // degrees it lands on u 1, v 0, the top-right corner. The same u and v place the vertex and
      // sample the texture, so the picture is cut without being distorted.
      float m = std::max(std::fabs(dx), std::fabs(dy));
      float u = 0.5f + 0.5f * dx / m, v = 0.5f + 0.5f * dy / m;
      return SDL_Vertex{{r.x + u * r.w, r.y + v * r.h}, {tint.r, tint.g, tint.b, tint.a}, {u, v}};
    };
    SDL_Vertex center{{r.x + r.w / 2, r.y + r.h / 2}, {tint.r, tint.g, tint.b, tint.a}, {0.5f, 0.5f}};
    std::vector<SDL_Vertex> verts;
    for (std::size_t i = 0; i + 1 < angles.size(); ++i) {
      verts.push_back(center);
      verts.push_back(point(angles[i]));
      verts.push_back(point(angles[i + 1]));
    }
    if (!verts.empty()) SDL_RenderGeometry(sdl, tex, verts.data(), static_cast<int>(verts.size()), nullptr, 0);
  }

  TextEntry* Text(std::string_view text, int size, bool bold, int wrapWidth, TextAlign align) {
    // The key holds what shapes the texture; colour is absent because DrawText tints white glyphs.
    // Size 18, bold, wrap 200 and alignment value 0 with 'Hi' give '18b2000|Hi'; the fixed order
    // and separators keep the fields apart.
    std::string key;
    key.reserve(text.size() + 24);
    key.append(std::to_string(size)).push_back(bold ? 'b' : 'n');
    key.append(std::to_string(wrapWidth)).push_back(static_cast<char>('0' + static_cast<int>(align)));
    key.push_back('|');
    key.append(text);
    if (auto it = texts.find(key); it != texts.end()) {
      it->second.lastFrame = frame;
      return &it->second;
    }
    TTF_Font* font = Font(size, bold);
    if (!font) return nullptr;
    std::string owned(text);
    SDL_Surface* s = nullptr;
    // Line breaks in the text are kept even without wrapping (a wrap width of 0 breaks only there).
    if (wrapWidth > 0 || text.find('\n') != std::string_view::npos) {
      TTF_SetFontWrappedAlign(font, align == TextAlign::Center  ? TTF_WRAPPED_ALIGN_CENTER
                                    : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                : TTF_WRAPPED_ALIGN_LEFT);
      s = TTF_RenderUTF8_Blended_Wrapped(font, owned.c_str(), SDL_Color{255, 255, 255, 255}, wrapWidth);
    } else {
      s = TTF_RenderUTF8_Blended(font, owned.c_str(), SDL_Color{255, 255, 255, 255});
    }
    if (!s) return nullptr;
    TextEntry entry{TexturePtr(SDL_CreateTextureFromSurface(sdl, s)), s->w, s->h, frame};
    SDL_FreeSurface(s);
    SDL_SetTextureBlendMode(entry.texture.get(), SDL_BLENDMODE_BLEND);
    // The pointer stays good until the entry is evicted, which happens in EndFrame, so it is fit
    // for use within the frame.
    return &(texts[key] = std::move(entry));
  }

  void EvictIdleText() {
    if (texts.size() <= kTextCacheSoftLimit) return;
    // An entry last used in frame 100 can go in frame 221, the first with a difference above 120.
    std::erase_if(texts, [&](const auto& kv) { return frame - kv.second.lastFrame > kTextIdleFrames; });
    if (texts.size() > kTextCacheSoftLimit * 4) {
      // Text that changes every frame (a timer) would otherwise grow without end.
      std::erase_if(texts, [&](const auto& kv) { return kv.second.lastFrame < frame; });
    }
  }
};

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::Create(const RendererSettings& settings, std::string* error) {
  auto fail = [&](const std::string& what) -> std::unique_ptr<Renderer> {
    // Read here, before the unfinished impl is destroyed, since its SDL clean-up could replace the
    // error text.
    if (error) *error = what + ": " + SDL_GetError();
    return nullptr;
  };
  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  impl->settings.width = std::max(1, settings.width);
  impl->settings.height = std::max(1, settings.height);
  if (TTF_Init() != 0) return fail("TTF_Init");
  impl->ttfInit = true;
  IMG_Init(IMG_INIT_PNG);
  if (settings.window) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("SDL video");
    impl->videoInit = true;
    impl->window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    impl->settings.width, impl->settings.height, SDL_WINDOW_RESIZABLE);
    if (!impl->window) return fail("SDL_CreateWindow");
    impl->sdl = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!impl->sdl) impl->sdl = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
    if (!impl->sdl) return fail("SDL_CreateRenderer");
  } else {
    impl->surface = SDL_CreateRGBSurfaceWithFormat(0, impl->settings.width, impl->settings.height, 32,
                                                   SDL_PIXELFORMAT_ARGB8888);
    if (!impl->surface) return fail("SDL_CreateRGBSurface");
    impl->sdl = SDL_CreateSoftwareRenderer(impl->surface);
    if (!impl->sdl) return fail("SDL_CreateSoftwareRenderer");
  }
  SDL_SetRenderDrawBlendMode(impl->sdl, SDL_BLENDMODE_BLEND);
  return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

int Renderer::Width() const {
  int w = impl_->settings.width, h = 0;
  // A window can be resized, so its size is asked for each time; the setting is only the starting
  // value.
  if (impl_->window) SDL_GetRendererOutputSize(impl_->sdl, &w, &h);
  return w;
}

int Renderer::Height() const {
  int w = 0, h = impl_->settings.height;
  if (impl_->window) SDL_GetRendererOutputSize(impl_->sdl, &w, &h);
  return h;
}

bool Renderer::HasWindow() const { return impl_->window != nullptr; }
const RendererSettings& Renderer::Settings() const { return impl_->settings; }

void Renderer::BeginFrame(Color clear) {
  ++impl_->frame;
  impl_->current = {};
  // A PushClip left without its PopClip ends with the frame.
  impl_->clips.clear();
  impl_->ApplyClip();
  SDL_SetRenderDrawColor(impl_->sdl, clear.r, clear.g, clear.b, clear.a);
  SDL_RenderClear(impl_->sdl);
}

void Renderer::EndFrame() {
  // Runs after the frame's drawing, so no draw loses its text midway, and before the cache size is
  // counted.
  impl_->EvictIdleText();
  impl_->current.textCacheSize = static_cast<int>(impl_->texts.size());
  impl_->current.imageCacheSize = static_cast<int>(impl_->images.size());
  // LastStats reads this copy and so reports the last finished frame, not a half-counted one.
  impl_->stats = impl_->current;
  if (impl_->window) SDL_RenderPresent(impl_->sdl);
}

void Renderer::FillRect(const Rect& rect, Color color) {
  if (color.a == 0 || rect.w <= 0 || rect.h <= 0) return;
  // An opaque fill is a plain copy: the software renderer blends every pixel otherwise.
  impl_->SetBlend(color);
  SDL_SetRenderDrawColor(impl_->sdl, color.r, color.g, color.b, color.a);
  SDL_FRect r = ToSdl(rect);
  SDL_RenderFillRectF(impl_->sdl, &r);
  ++impl_->current.drawCalls;
}

void Renderer::DrawRectOutline(const Rect& rect, Color color, float t) {
  // The side strips sit between the top and bottom ones, so a translucent colour is not laid twice
  // at the corners: a 40-high box with t 2 has sides 36 high.
  FillRect({rect.x, rect.y, rect.w, t}, color);
  FillRect({rect.x, rect.y + rect.h - t, rect.w, t}, color);
  FillRect({rect.x, rect.y + t, t, rect.h - 2 * t}, color);
  FillRect({rect.x + rect.w - t, rect.y + t, t, rect.h - 2 * t}, color);
}

namespace {

constexpr int kCornerSegments = 6;  // per quarter circle: smooth enough at UI sizes

// A point on the quarter circle of a corner: corner 0 top-left, 1 top-right, 2 bottom-right,
// 3 bottom-left; step 0..kCornerSegments runs clockwise.
SDL_FPoint ArcPoint(SDL_FPoint center, float radius, int corner, int step) {
  // With y pointing down, pi is the leftmost point and 1.5 pi the topmost. Corner 0 runs from one
  // to the other, and corner 1 starts at the angle where it ends, so the arcs meet the straight
  // edges.
  const float a = std::numbers::pi_v<float> * (1.0f + 0.5f * static_cast<float>(corner) +
                                              0.5f * static_cast<float>(step) / kCornerSegments);
  return {center.x + radius * std::cos(a), center.y + radius * std::sin(a)};
}

std::array<SDL_FPoint, 4> CornerCenters(const Rect& r, float radius) {
  return {SDL_FPoint{r.x + radius, r.y + radius}, SDL_FPoint{r.x + r.w - radius, r.y + radius},
          SDL_FPoint{r.x + r.w - radius, r.y + r.h - radius}, SDL_FPoint{r.x + radius, r.y + r.h - radius}};
}

SDL_Vertex Vertex(SDL_FPoint p, Color c) { return SDL_Vertex{p, {c.r, c.g, c.b, c.a}, {0, 0}}; }

}  // namespace

// The straight parts are plain rectangles (the software renderer fills those fastest); only the
// four corners are triangles.
void Renderer::FillRoundedRect(const Rect& rect, Color color, float radius) {
  if (color.a == 0 || rect.w <= 0 || rect.h <= 0) return;
  // Capped at half the shorter side: 100 x 30 with radius 20 uses 15, and the middle band then has
  // height 0, which FillRect drops.
  radius = std::min(radius, std::min(rect.w, rect.h) / 2);
  if (radius < 1) {
    FillRect(rect, color);
    return;
  }
  // Three bands that touch without overlapping, so translucent fills stay even. For 100 x 40 and
  // radius 10 they are 100 x 20, then 80 x 10 above and below.
  FillRect({rect.x, rect.y + radius, rect.w, rect.h - 2 * radius}, color);
  FillRect({rect.x + radius, rect.y, rect.w - 2 * radius, radius}, color);
  FillRect({rect.x + radius, rect.y + rect.h - radius, rect.w - 2 * radius, radius}, color);
  std::vector<SDL_Vertex> verts;
  verts.reserve(4 * kCornerSegments * 3);
  const auto centers = CornerCenters(rect, radius);
  for (int corner = 0; corner < 4; ++corner) {
    for (int i = 0; i < kCornerSegments; ++i) {
      verts.push_back(Vertex(centers[static_cast<std::size_t>(corner)], color));
      verts.push_back(Vertex(ArcPoint(centers[static_cast<std::size_t>(corner)], radius, corner, i), color));
      verts.push_back(Vertex(ArcPoint(centers[static_cast<std::size_t>(corner)], radius, corner, i + 1), color));
    }
  }
  // Needed although FillRect sets it too: for a circle, such as 20 x 20 with radius 10, all three
  // bands are empty and FillRect returns before choosing a mode.
  impl_->SetBlend(color);
  SDL_RenderGeometry(impl_->sdl, nullptr, verts.data(), static_cast<int>(verts.size()), nullptr, 0);
  ++impl_->current.drawCalls;
}

void Renderer::DrawRoundedOutline(const Rect& rect, Color color, float thickness, float radius) {
  if (color.a == 0 || rect.w <= 0 || rect.h <= 0 || thickness <= 0) return;
  radius = std::min(radius, std::min(rect.w, rect.h) / 2);
  if (radius < 1) {
    DrawRectOutline(rect, color, thickness);
    return;
  }
  // Keeps the inner radius from going negative. Thickness 12 with radius 8 becomes 8, and the
  // corner turns into a solid quarter disc.
  const float t = std::min(thickness, radius);
  FillRect({rect.x + radius, rect.y, rect.w - 2 * radius, t}, color);
  FillRect({rect.x + radius, rect.y + rect.h - t, rect.w - 2 * radius, t}, color);
  FillRect({rect.x, rect.y + radius, t, rect.h - 2 * radius}, color);
  FillRect({rect.x + rect.w - t, rect.y + radius, t, rect.h - 2 * radius}, color);
  std::vector<SDL_Vertex> verts;
  verts.reserve(4 * kCornerSegments * 6);
  const auto centers = CornerCenters(rect, radius);
  for (int corner = 0; corner < 4; ++corner) {
    const SDL_FPoint c = centers[static_cast<std::size_t>(corner)];
    for (int i = 0; i < kCornerSegments; ++i) {
      const SDL_FPoint o0 = ArcPoint(c, radius, corner, i), o1 = ArcPoint(c, radius, corner, i + 1);
      const SDL_FPoint i0 = ArcPoint(c, radius - t, corner, i), i1 = ArcPoint(c, radius - t, corner, i + 1);
      for (SDL_FPoint p : {o0, o1, i0, i0, o1, i1}) verts.push_back(Vertex(p, color));
    }
  }
  impl_->SetBlend(color);
  SDL_RenderGeometry(impl_->sdl, nullptr, verts.data(), static_cast<int>(verts.size()), nullptr, 0);
  ++impl_->current.drawCalls;
}

void Renderer::DrawImage(std::string_view assetId, const Rect& rectIn, const ImageStyle& style) {
  if (style.tint.a == 0 || rectIn.w <= 0 || rectIn.h <= 0) return;
  ImageAsset& asset = impl_->Image(assetId);
  Rect rect = rectIn;
  if (style.preserveAspect && !asset.missing && asset.naturalH > 0) {
    rect = FitAspect(rectIn, static_cast<float>(asset.naturalW) / static_cast<float>(asset.naturalH));
  }
  SDL_Texture* tex = impl_->TextureFor(asset, static_cast<int>(std::lround(rect.w)),
                                       static_cast<int>(std::lround(rect.h)));
  if (!tex) return;
  int tw = 0, th = 0;
  // The real texture size is asked for because it can differ from the rectangle: a PNG keeps its
  // own size and the placeholder is 2 x 2.
  SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
  float amount = style.filled ? std::clamp(style.fillAmount, 0.0f, 1.0f) : 1.0f;
  if (amount <= 0) return;
  ++impl_->current.drawCalls;
  if (style.filled && style.fillMethod == FillMethod::Radial && amount < 1) {
    impl_->DrawRadial(tex, rect, style.tint, amount, style.fillFromEnd);
    return;
  }
  SDL_SetTextureColorMod(tex, style.tint.r, style.tint.g, style.tint.b);
  SDL_SetTextureAlphaMod(tex, style.tint.a);
  SDL_Rect src{0, 0, tw, th};
  SDL_FRect dst = ToSdl(rect);
  if (style.filled && amount < 1) {
    if (style.fillMethod == FillMethod::Horizontal) {
      // Source and target are cut by the same share, so the picture is uncovered, not squeezed. At
      // 0.25, a texture 100 wide drawn 200 wide shows 25 texels over 50 pixels; from the end,
      // src.x is 75 and dst.x moves by 150.
      src.w = static_cast<int>(std::lround(tw * amount));
      dst.w = rect.w * amount;
      if (style.fillFromEnd) {
        src.x = tw - src.w;
        dst.x = rect.x + rect.w - dst.w;
      }
    } else {
      // Vertical fills grow from the bottom, as a gauge does.
      src.h = static_cast<int>(std::lround(th * amount));
      dst.h = rect.h * amount;
      // By default the lower part stays: at 0.25 of 80 rows, the last 20 from row 60. fillFromEnd
      // skips this shift and shows the top part.
      if (!style.fillFromEnd) {
        src.y = th - src.h;
        dst.y = rect.y + rect.h - dst.h;
      }
    }
  }
  if (style.flipX) {
    SDL_RenderCopyExF(impl_->sdl, tex, &src, &dst, 0, nullptr, SDL_FLIP_HORIZONTAL);
  } else {
    SDL_RenderCopyF(impl_->sdl, tex, &src, &dst);
  }
}

void Renderer::FillRadial(const Rect& r, Color color, float amount, bool counterClockwise) {
  // NaN passes through clamp and is not <= 0, so non-finite amounts become 0 first; infinity
  // therefore draws nothing instead of a full disc.
  amount = std::clamp(std::isfinite(amount) ? amount : 0.0f, 0.0f, 1.0f);
  if (amount <= 0 || color.a == 0 || r.w <= 0 || r.h <= 0) return;
  constexpr int kSegments = 64;  // per full turn
  // A quarter turn takes 16 triangles, and the smallest slice still gets one.
  int steps = std::max(1, static_cast<int>(std::ceil(kSegments * amount)));
  SDL_Color c{color.r, color.g, color.b, color.a};
  SDL_Vertex center{{r.x + r.w / 2, r.y + r.h / 2}, c, {0, 0}};
  auto point = [&](float t) {
    // t runs over the filled part, not the full circle, so the last vertex lands on amount. At 0
    // it points up, and rising sin sweeps right, clockwise on screen.
    float rad = t * amount * 2 * std::numbers::pi_v<float>;
    float dx = std::sin(rad) * (counterClockwise ? -1.0f : 1.0f), dy = -std::cos(rad);
    return SDL_Vertex{{center.position.x + dx * r.w / 2, center.position.y + dy * r.h / 2}, c, {0, 0}};
  };
  std::vector<SDL_Vertex> verts;
  verts.reserve(static_cast<std::size_t>(steps) * 3);
  for (int i = 0; i < steps; ++i) {
    verts.push_back(center);
    verts.push_back(point(static_cast<float>(i) / steps));
    verts.push_back(point(static_cast<float>(i + 1) / steps));
  }
  impl_->SetBlend(color);
  SDL_RenderGeometry(impl_->sdl, nullptr, verts.data(), static_cast<int>(verts.size()), nullptr, 0);
  ++impl_->current.drawCalls;
}

void Renderer::DrawText(std::string_view text, const Rect& rect, const TextStyle& style) {
  if (text.empty() || style.color.a == 0) return;
  // A width of 0.5 truncates to 0, which would mean no wrapping, so at least 1 is passed.
  int wrap = style.wrap ? std::max(1, static_cast<int>(rect.w)) : 0;
  TextEntry* entry = impl_->Text(text, style.size, style.bold, wrap, style.align);
  if (!entry) {
    // Missing font: a visible box where the text belongs.
    DrawRectOutline(rect, Color{255, 0, 255, 255});
    return;
  }
  float x = rect.x, y = rect.y;
  // Text larger than the rectangle makes these offsets negative, so it spills over evenly when
  // centred and to the left when right-aligned.
  if (style.align == TextAlign::Center) x += (rect.w - entry->w) / 2;
  if (style.align == TextAlign::Right) x += rect.w - entry->w;
  if (style.valign == TextVAlign::Middle) y += (rect.h - entry->h) / 2;
  if (style.valign == TextVAlign::Bottom) y += rect.h - entry->h;
  SDL_SetTextureColorMod(entry->texture.get(), style.color.r, style.color.g, style.color.b);
  SDL_SetTextureAlphaMod(entry->texture.get(), style.color.a);
  // Whole-pixel positions keep glyphs drawn one texel to one pixel, which avoids blur.
  SDL_FRect dst{std::round(x), std::round(y), static_cast<float>(entry->w), static_cast<float>(entry->h)};
  SDL_RenderCopyF(impl_->sdl, entry->texture.get(), nullptr, &dst);
  ++impl_->current.drawCalls;
}

Vec2 Renderer::MeasureText(std::string_view text, int size, bool bold) {
  TTF_Font* font = impl_->Font(size, bold);
  // Without a font the size is guessed at half the text size per byte: 10 bytes at 16 give 80 x
  // 16.
  if (!font) return {static_cast<float>(text.size() * size / 2), static_cast<float>(size)};
  int w = 0, h = TTF_FontHeight(font);
  std::string owned(text);
  if (!owned.empty()) TTF_SizeUTF8(font, owned.c_str(), &w, &h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

Vec2 Renderer::ImageSize(std::string_view assetId) {
  const ImageAsset& asset = impl_->Image(assetId);
  return {static_cast<float>(asset.naturalW), static_cast<float>(asset.naturalH)};
}

// The answer is cached with the image, so a file added after the first query is not seen.
bool Renderer::ImageExists(std::string_view assetId) { return !impl_->Image(assetId).missing; }

void Renderer::PushClip(const Rect& rect) {
  Rect r = rect;
  if (!impl_->clips.empty()) {
    const SDL_Rect& c = impl_->clips.back();
    // Nested clips only narrow. Inside an emptied clip an on-screen rectangle meets the off-screen
    // pixel in nothing, so it comes out empty again.
    r = r.Intersect(Rect{static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.w),
                         static_cast<float>(c.h)});
  }
  // Rounded outward so that partly covered pixels stay visible: x 10.4 with width 20.2 becomes 10
  // to 31, 21 pixels wide.
  int x = static_cast<int>(std::floor(r.x)), y = static_cast<int>(std::floor(r.y));
  int right = static_cast<int>(std::ceil(r.x + r.w)), bottom = static_cast<int>(std::ceil(r.y + r.h));
  // SDL treats an empty clip as "no clip"; one pixel off screen clips everything.
  SDL_Rect sdlRect = right > x && bottom > y ? SDL_Rect{x, y, right - x, bottom - y} : SDL_Rect{-2, -2, 1, 1};
  impl_->clips.push_back(sdlRect);
  impl_->ApplyClip();
}

void Renderer::PopClip() {
  // An extra PopClip is tolerated and leaves the screen unclipped.
  if (!impl_->clips.empty()) impl_->clips.pop_back();
  impl_->ApplyClip();
}

std::vector<std::uint32_t> Renderer::ReadPixels() {
  int w = Width(), h = Height();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  // The clip would limit the read on some back ends.
  SDL_RenderSetClipRect(impl_->sdl, nullptr);
  SDL_RenderReadPixels(impl_->sdl, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4);
  impl_->ApplyClip();
  return pixels;
}

Color Renderer::PixelAt(int x, int y) {
  Color c{0, 0, 0, 0};
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return c;
  std::uint32_t p = 0;
  SDL_Rect one{x, y, 1, 1};
  SDL_RenderReadPixels(impl_->sdl, &one, SDL_PIXELFORMAT_ARGB8888, &p, 4);
  return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p),
          static_cast<std::uint8_t>(p >> 24)};
}

bool Renderer::SaveScreenshot(const std::filesystem::path& file, std::string* error) {
  auto pixels = ReadPixels();
  int w = Width(), h = Height();
  // The surface borrows pixels instead of copying them. That is why the alpha change below still
  // reaches the file, and why pixels must outlive s.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!s) {
    if (error) *error = SDL_GetError();
    return false;
  }
  // Screenshots are opaque: the frame's alpha is whatever blending left behind.
  for (auto& p : pixels) p |= 0xFF000000u;
  int rc = IMG_SavePNG(s, file.string().c_str());
  SDL_FreeSurface(s);
  if (rc != 0) {
    if (error) *error = std::string("cannot write '") + file.string() + "': " + IMG_GetError();
    return false;
  }
  return true;
}

Renderer::Stats Renderer::LastStats() const { return impl_->stats; }
void* Renderer::NativeRenderer() const { return impl_->sdl; }
void* Renderer::NativeWindow() const { return impl_->window; }

void SetTextInputActive(bool active) {
  if (active) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

// Both fonts must be set at build time for either to be used; otherwise the empty path makes Font
// go on to its next choice or end up with none.
std::filesystem::path DefaultFontPath(bool bold) {
#if defined(QELVAR_DEFAULT_FONT) && defined(QELVAR_DEFAULT_BOLD_FONT)
  return bold ? QELVAR_DEFAULT_BOLD_FONT : QELVAR_DEFAULT_FONT;
#else
  (void)bold;
  return {};
#endif
}

}  // namespace qelvar::platform::render
