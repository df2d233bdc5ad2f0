#pragma once

#include "platform/render/renderer.h"
#include "platform/scene/fwd.h"

namespace qelvar::platform::render {

// "#rrggbb" or "#rrggbbaa".
Color ReadColor(scene::JsonReader& reader, std::string_view key, Color fallback);
// color, fillMethod ("Horizontal", "Vertical", "Radial"), fillAmount, fillFromEnd, preserveAspect, filled.
void ReadImageStyle(scene::JsonReader& reader, ImageStyle& style);
void ReadTextStyle(scene::JsonReader& reader, TextStyle& style);

}  // namespace qelvar::platform::render
