/*
 * Turns PNG bytes into an array of colours and back through SDL surfaces. DecodePng converts
 * whatever the loader yields to ARGB8888 and copies it pixel by pixel; EncodePng fills such a
 * surface and lets SDL_image write it into a GrowingBuffer through the stream callbacks. Failures
 * come back as nullopt, with the reason in *error when the caller passed one.
 */
#include "platform/render/pixel_image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <SDL.h>
#include <SDL_image.h>

namespace qelvar::platform::render {
namespace {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// SDL has no stream that writes into a growing buffer; the encoder gets this one.
struct GrowingBuffer {
  std::string bytes;
  // Write position; a seek may leave it past the end of bytes.
  std::size_t at = 0;
};

GrowingBuffer& BufferOf(SDL_RWops* rw) {
  return *static_cast<GrowingBuffer*>(rw->hidden.unknown.data1);
}

Sint64 BufferSize(SDL_RWops* rw) {
  return static_cast<Sint64>(BufferOf(rw).bytes.size());
}

Sint64 BufferSeek(SDL_RWops* rw, Sint64 offset, int whence) {
  GrowingBuffer& b = BufferOf(rw);
  Sint64 base = whence == RW_SEEK_SET   ? 0
                : whence == RW_SEEK_CUR ? static_cast<Sint64>(b.at)
                                        : static_cast<Sint64>(b.bytes.size());
  Sint64 to = base + offset;
  if (to < 0) return SDL_SetError("seek before the start");
  b.at = static_cast<std::size_t>(to);
  return to;
}

size_t BufferRead(SDL_RWops*, void*, size_t, size_t) {
  return 0;
}

size_t BufferWrite(SDL_RWops* rw, const void* data, size_t size, size_t count) {
  GrowingBuffer& b = BufferOf(rw);
  std::size_t n = size * count;
  // Only grows, so rewriting earlier bytes keeps the tail. With 10 bytes held and a seek to 12,
  // writing 4 resizes to 16 and leaves bytes 10 and 11 zero.
  if (b.at + n > b.bytes.size()) b.bytes.resize(b.at + n);
  std::memcpy(b.bytes.data() + b.at, data, n);
  b.at += n;
  return count;
}

int BufferClose(SDL_RWops* rw) {
  // Frees the stream alone; the GrowingBuffer belongs to EncodePng, which still reads it
  // afterwards.
  SDL_FreeRW(rw);
  return 0;
}

std::string SdlError(const char* what) {
  return std::string(what) + ": " + SDL_GetError();
}

}  // namespace

// width_ and height_ are declared before pixels_, so the clamped sizes are ready here. Widening
// before multiplying keeps 70000 x 70000 from overflowing int.
PixelImage::PixelImage(int width, int height, Color fill)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), fill) {}

Color PixelImage::At(int x, int y) const {
  if (!Inside(x, y)) return Color::Clear();
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                 static_cast<std::size_t>(x)];
}

void PixelImage::Set(int x, int y, Color color) {
  if (!Inside(x, y)) return;
  pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] =
      color;
}

std::optional<PixelImage> DecodePng(std::string_view bytes, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<PixelImage> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (bytes.empty()) return fail("empty file");
  // SDL takes the length as an int, so a larger size would not survive the cast below.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return fail("file too large");
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return fail(SdlError("SDL_RWFromConstMem"));
  if (!IMG_isPNG(rw)) {
    SDL_RWclose(rw);
    return fail("not a PNG file");
  }
  SurfacePtr loaded(IMG_LoadPNG_RW(rw));
  // The loader leaves the stream open, so it is closed here for success and failure alike.
  SDL_RWclose(rw);
  if (!loaded) return fail(std::string("cannot decode the PNG: ") + IMG_GetError());
  SurfacePtr argb(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (!argb) return fail(SdlError("SDL_ConvertSurfaceFormat"));
  PixelImage image(argb->w, argb->h);
  for (int y = 0; y < argb->h; ++y) {
    // Rows start pitch bytes apart, which can be more than width * 4.
    const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                             static_cast<std::ptrdiff_t>(y) * argb->pitch);
    for (int x = 0; x < argb->w; ++x) {
      std::uint32_t p = row[x];
      // ARGB8888 holds alpha in the top byte: 0x80FF4020 becomes r 255, g 64, b 32, a 128.
      image.Set(x, y,
                {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                 static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 24)});
    }
  }
  return image;
}

std::optional<std::string> EncodePng(const PixelImage& image, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::string> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (image.Width() <= 0 || image.Height() <= 0) return fail("an empty picture has no PNG form");
  SurfacePtr surface(
      SDL_CreateRGBSurfaceWithFormat(0, image.Width(), image.Height(), 32, SDL_PIXELFORMAT_ARGB8888));
  if (!surface) return fail(SdlError("SDL_CreateRGBSurfaceWithFormat"));
  for (int y = 0; y < image.Height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                 static_cast<std::ptrdiff_t>(y) * surface->pitch);
    for (int x = 0; x < image.Width(); ++x) {
      Color c = image.At(x, y);
      row[x] = static_cast<std::uint32_t>(c.a) << 24 | static_cast<std::uint32_t>(c.r) << 16 |
               static_cast<std::uint32_t>(c.g) << 8 | c.b;
    }
  }
  GrowingBuffer buffer;
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return fail(SdlError("SDL_AllocRW"));
  rw->size = BufferSize;
  rw->seek = BufferSeek;
  rw->read = BufferRead;
  rw->write = BufferWrite;
  rw->close = BufferClose;
  rw->type = SDL_RWOPS_UNKNOWN;
  // The stream borrows this local, so it must be closed before the function returns.
  rw->hidden.unknown.data1 = &buffer;
  // The 1 makes SDL_image close the stream, which runs BufferClose; closing rw again would free it
  // twice.
  if (IMG_SavePNG_RW(surface.get(), rw, 1) != 0)
    return fail(std::string("cannot encode the PNG: ") + IMG_GetError());
  return std::move(buffer.bytes);
}

}  // namespace qelvar::platform::render
