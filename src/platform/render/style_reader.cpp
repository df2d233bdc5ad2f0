/*
 * Turns JSON fields into colours, enums and drawing styles. The style readers pass the style's
 * current values as fallbacks, so a style can be read on top of defaults set earlier. A colour or
 * enum that is present but not understood is reported through the reader, and the fallback is
 * kept.
 */
#include "platform/render/style_reader.h"

#include <algorithm>
#include <cctype>

#include "platform/scene/json_reader.h"

namespace qelvar::platform::render {
namespace {

bool ParseHex(std::string_view s, Color& out) {
  if (s.empty() || s.front() != '#' || (s.size() != 7 && s.size() != 9)) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  // Alpha starts at 255, so the seven-character form comes out opaque.
  std::uint8_t parts[4] = {0, 0, 0, 255};
  // Each pass reads the two digits after i: "#ff8000" gives 255, 128, 0 at i = 0, 2, 4, and i = 6
  // ends the loop.
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
    int hi = nibble(s[i + 1]), lo = i + 2 < s.size() ? nibble(s[i + 2]) : -1;
    if (hi < 0 || lo < 0) return false;
    parts[i / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  out = {parts[0], parts[1], parts[2], parts[3]};
  return true;
}

// The position of a name in the list becomes the enum value, so names must follow the enum's
// numbering from 0 without gaps. The match is case-sensitive.
template <class E>
E ReadEnum(scene::JsonReader& reader, std::string_view key, std::initializer_list<const char*> names, E fallback) {
  if (!reader.Has(key)) return fallback;
  std::string value = reader.String(key);
  int i = 0;
  for (const char* name : names) {
    if (value == name) return static_cast<E>(i);
    ++i;
  }
  reader.Error(key, "unknown value '" + value + "'");
  return fallback;
}

}  // namespace

Color ReadColor(scene::JsonReader& reader, std::string_view key, Color fallback) {
  if (!reader.Has(key)) return fallback;
  Color c = fallback;
  if (ParseHex(reader.String(key), c)) return c;
  reader.Error(key, "a colour is \"#rrggbb\" or \"#rrggbbaa\"");
  return fallback;
}

void ReadImageStyle(scene::JsonReader& reader, ImageStyle& style) {
  style.tint = ReadColor(reader, "color", style.tint);
  style.fillMethod = ReadEnum(reader, "fillMethod", {"Horizontal", "Vertical", "Radial"}, style.fillMethod);
  // Naming a fillMethod turns filling on by itself; an explicit "filled": false still wins.
  style.filled = reader.Bool("filled", reader.Has("fillMethod") || style.filled);
  style.fillAmount = reader.Float("fillAmount", style.fillAmount);
  style.fillFromEnd = reader.Bool("fillFromEnd", style.fillFromEnd);
  style.preserveAspect = reader.Bool("preserveAspect", style.preserveAspect);
  style.flipX = reader.Bool("flipX", style.flipX);
}

void ReadTextStyle(scene::JsonReader& reader, TextStyle& style) {
  style.size = reader.Int("fontSize", style.size);
  style.color = ReadColor(reader, "color", style.color);
  style.align = ReadEnum(reader, "align", {"Left", "Center", "Right"}, style.align);
  style.valign = ReadEnum(reader, "valign", {"Top", "Middle", "Bottom"}, style.valign);
  style.bold = reader.Bool("bold", style.bold);
  style.wrap = reader.Bool("wrap", style.wrap);
}

}  // namespace qelvar::platform::render
