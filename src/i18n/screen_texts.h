#pragma once
// The built-in English texts of the screens (menus, buttons, titles, hints), added
// after the game's own default texts so that a language can translate them too.

#include <vector>

#include "i18n/default_locale.h"

namespace qelvar::i18n {

const std::vector<TextEntry>& ScreenTexts();

}  // namespace qelvar::i18n
