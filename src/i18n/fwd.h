#pragma once
// The types of i18n, named for headers that only point at them.

namespace qelvar::i18n {

class DefaultLocale;
class LanguageManager;
class UILanguageText;
struct GameText;
struct Language;
struct LanguageData;
struct TextEntry;

}  // namespace qelvar::i18n
