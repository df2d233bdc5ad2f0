#pragma once

#include <string_view>

namespace qelvar::platform::scene {

// Content names (scenes, templates, animators) become file paths: only letters,
// digits, '_', '-', '.' and inner '/' between non-empty parts other than "." and "..".
bool IsSafeAssetName(std::string_view name);

}  // namespace qelvar::platform::scene
